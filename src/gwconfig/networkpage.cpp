// The UPS server page's widgets.
#include "gwconfig/networkpage.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gwconfig/filechooser.h"
#include "gwconfig/hintlabel.h"
#include "gwconfig/networkpagemodel.h"

namespace {

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

CNetworkPage::CNetworkPage(CNetworkPageModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    m_pListen = new QLineEdit(this);
    m_pListen->setObjectName("listen");
    m_pCertFile = new QLineEdit(this);
    m_pCertFile->setObjectName("certFile");
    m_pKeyFile = new QLineEdit(this);
    m_pKeyFile->setObjectName("keyFile");
    auto* browseCert = new QPushButton("Browse", this);
    browseCert->setObjectName("browseCertFile");
    auto* browseKey = new QPushButton("Browse", this);
    browseKey->setObjectName("browseKeyFile");

    QLabel* listenHint = NewHintLabel(
        "IPv4 or IPv6 addresses, separated by blanks: 0.0.0.0 is every IPv4 address, :: every "
        "IPv6 one.",
        this);
    QLabel* tlsHint = NewHintLabel(
        "With both files (PEM) the server offers TLS (STARTTLS); the key file should be one "
        "that only root may read.",
        this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Listen on:", this), 0, 0);
    grid->addWidget(m_pListen, 0, 1, 1, 2);
    grid->addWidget(listenHint, 1, 1, 1, 2);
    grid->addWidget(new QLabel("Certificate file:", this), 2, 0);
    grid->addWidget(m_pCertFile, 2, 1);
    grid->addWidget(browseCert, 2, 2);
    grid->addWidget(new QLabel("Key file:", this), 3, 0);
    grid->addWidget(m_pKeyFile, 3, 1);
    grid->addWidget(browseKey, 3, 2);
    grid->addWidget(tlsHint, 4, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* note = new QLabel(
        "Other computers monitor this UPS through this server while \"Authorization:\" is on "
        "(Base setting). Its accounts, with their passwords and rights, are kept in the file "
        "ampwarden.users beside the settings file, which only root reads and edits.",
        this);
    note->setObjectName("accountsNote");
    note->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(note);
    layout->addStretch(1);

    connect(m_pListen, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.listen = text.toStdString(); });
    connect(m_pCertFile, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.certFile = text.toStdString(); });
    connect(m_pKeyFile, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.keyFile = text.toStdString(); });
    connect(browseCert, &QPushButton::clicked, this, [this] { Browse(m_model.certFile); });
    connect(browseKey, &QPushButton::clicked, this, [this] { Browse(m_model.keyFile); });
    Refresh();
}

void CNetworkPage::Refresh() {
    for (auto [edit, value] :
         {std::pair{m_pListen, &m_model.listen}, std::pair{m_pCertFile, &m_model.certFile},
          std::pair{m_pKeyFile, &m_model.keyFile}}) {
        if (edit->text() != Utf8(*value)) {
            edit->setText(Utf8(*value));
        }
    }
}

void CNetworkPage::Browse(std::string& field) {
    const QString file = ChooseFile(this, FileChoice::kOpen, "Browse", QString(),
                                    "PEM files (*.pem *.crt *.key);;All files (*)");
    if (!file.isEmpty()) {
        field = file.toStdString();
        Refresh();
    }
}
