// The base page's widgets.
#include "gwconfig/basepage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "contracts/items.h"
#include "gwconfig/basepagemodel.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/filechooser.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/linktestdlg.h"
#include "gwconfig/searchmodedlg.h"
#include "gwconfig/searchresultdlg.h"

namespace {

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

CBasePage::CBasePage(CBasePageModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    m_pLocal = new QRadioButton("Local UPS", this);
    m_pLocal->setObjectName("localUps");
    m_pRemote = new QRadioButton("Remote UPS", this);
    m_pRemote->setObjectName("remoteUps");
    m_pPort = new QComboBox(this);
    m_pPort->setObjectName("port");
    m_pAddress = new QLineEdit(this);
    m_pAddress->setObjectName("address");
    m_pAddress->setPlaceholderText("192.168.0.5");
    m_pAddress->setMaxLength(15);
    m_pPassword = new QLineEdit(this);
    m_pPassword->setObjectName("remotePassword");
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pAutoStart = new QCheckBox("Auto start Ampwarden UI,when login system", this);
    m_pAutoStart->setObjectName("autoStart");
    m_pAuth = new QCheckBox("Authorization:", this);
    m_pAuth->setObjectName("authorization");
    m_pAuthCode = new QLineEdit(this);
    m_pAuthCode->setObjectName("authorizationCode");
    m_pAuthCode->setEchoMode(QLineEdit::Password);
    m_pSearch = new QPushButton("search", this);
    m_pSearch->setObjectName("search");
    m_pTest = new QPushButton("Testing", this);
    m_pTest->setObjectName("testing");
    m_pRemoteTls = new QCheckBox("Read the remote UPS over TLS only", this);
    m_pRemoteTls->setObjectName("remoteTls");
    m_pCaFile = new QLineEdit(this);
    m_pCaFile->setObjectName("remoteCaFile");
    m_pBrowseCaFile = new QPushButton("Browse", this);
    m_pBrowseCaFile->setObjectName("browseCaFile");
    m_pCertName = new QLineEdit(this);
    m_pCertName->setObjectName("remoteCertName");

    auto* local = new QGroupBox(this);
    auto* localGrid = new QGridLayout(local);
    localGrid->addWidget(m_pLocal, 0, 0, 1, 3);
    localGrid->addWidget(new QLabel("Port:", local), 1, 0);
    localGrid->addWidget(m_pPort, 1, 1);
    localGrid->addWidget(m_pTest, 1, 2);
    localGrid->addWidget(m_pAuth, 2, 0);
    localGrid->addWidget(m_pAuthCode, 2, 1, 1, 2);
    localGrid->setColumnStretch(1, 1);

    auto* remote = new QGroupBox(this);
    auto* remoteGrid = new QGridLayout(remote);
    remoteGrid->addWidget(m_pRemote, 0, 0, 1, 3);
    remoteGrid->addWidget(new QLabel("IP address:", remote), 1, 0);
    remoteGrid->addWidget(m_pAddress, 1, 1);
    remoteGrid->addWidget(m_pSearch, 1, 2);
    remoteGrid->addWidget(new QLabel("Authorization :", remote), 2, 0);
    remoteGrid->addWidget(m_pPassword, 2, 1, 1, 2);
    // The server's certificate is checked against these authorities (none
    // given: the system's) and for this name (none: the IP address).
    remoteGrid->addWidget(m_pRemoteTls, 3, 0, 1, 3);
    remoteGrid->addWidget(new QLabel("Authorities:", remote), 4, 0);
    remoteGrid->addWidget(m_pCaFile, 4, 1);
    remoteGrid->addWidget(m_pBrowseCaFile, 4, 2);
    remoteGrid->addWidget(new QLabel("Certificate name:", remote), 5, 0);
    remoteGrid->addWidget(m_pCertName, 5, 1, 1, 2);
    remoteGrid->setColumnStretch(1, 1);

    auto* note = new QLabel(
        "A local UPS is connected to this computer; a remote UPS is served by another "
        "computer on the network, which must allow this one with its authorization code.",
        this);
    note->setObjectName("note");
    note->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(local);
    layout->addWidget(remote);
    layout->addWidget(m_pAutoStart);
    layout->addWidget(note);
    layout->addStretch(1);

    // The two choices sit in boxes of their own, so Qt does not make them
    // exclusive: each one, checked, is the link chosen.
    for (auto [radio, remote] : {std::pair{m_pRemote, true}, std::pair{m_pLocal, false}}) {
        connect(radio, &QRadioButton::toggled, this, [this, remote = remote](bool on) {
            if (!on) {
                return;
            }
            m_model.SetRemote(remote);
            Refresh();
            emit linkChanged();
        });
    }
    connect(m_pPort, &QComboBox::activated, this, [this](int index) {
        m_model.Select(index);
        Refresh();
        // A warning only: saving refuses a modem's port with its own message.
        const std::string warning = m_model.PortWarning();
        if (!warning.empty()) {
            ShowConfigMessage(this, Utf8(warning), ConfigMessageKind::kWarning);
        }
    });
    connect(m_pAddress, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.address = text.toStdString(); });
    connect(m_pPassword, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.password = text.toStdString(); });
    connect(m_pAuthCode, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.authCode = text.toStdString(); });
    connect(m_pAuth, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetAuthChecked(on);
        Refresh();
    });
    connect(m_pAutoStart, &QCheckBox::toggled, this, [this](bool on) { m_model.autoStart = on; });
    connect(m_pRemoteTls, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetRemoteTls(on);
        Refresh();
    });
    connect(m_pCaFile, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.caFile = text.toStdString(); });
    connect(m_pCertName, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.certName = text.toStdString(); });
    connect(m_pBrowseCaFile, &QPushButton::clicked, this, [this] {
        const QString file = ChooseFile(this, FileChoice::kOpen, "Browse", QString(),
                                        "PEM files (*.pem *.crt);;All files (*)");
        if (!file.isEmpty()) {
            m_model.caFile = file.toStdString();
            Refresh();
        }
    });
    connect(m_pTest, &QPushButton::clicked, this, &CBasePage::RunLinkTest);
    connect(m_pSearch, &QPushButton::clicked, this, &CBasePage::RunSearch);
    Refresh();
}

void CBasePage::Refresh() {
    const QSignalBlocker b1(m_pRemote), b2(m_pLocal), b3(m_pPort), b4(m_pAuth), b5(m_pAutoStart),
        b6(m_pRemoteTls);
    m_pRemote->setChecked(m_model.Remote());
    m_pLocal->setChecked(!m_model.Remote());
    m_pPort->clear();
    for (const PortEntry& entry : m_model.Ports()) {
        m_pPort->addItem(Utf8(entry.text), entry.code);
    }
    m_pPort->setCurrentIndex(m_model.Selected());
    if (m_pAddress->text() != Utf8(m_model.address)) {
        m_pAddress->setText(Utf8(m_model.address));
    }
    if (m_pPassword->text() != Utf8(m_model.password)) {
        m_pPassword->setText(Utf8(m_model.password));
    }
    if (m_pAuthCode->text() != Utf8(m_model.authCode)) {
        m_pAuthCode->setText(Utf8(m_model.authCode));
    }
    m_pAuth->setChecked(m_model.AuthChecked());
    m_pAutoStart->setChecked(m_model.autoStart);
    m_pRemoteTls->setChecked(m_model.RemoteTls());
    if (m_pCaFile->text() != Utf8(m_model.caFile)) {
        m_pCaFile->setText(Utf8(m_model.caFile));
    }
    if (m_pCertName->text() != Utf8(m_model.certName)) {
        m_pCertName->setText(Utf8(m_model.certName));
    }

    m_pPort->setEnabled(!m_model.Remote());
    m_pAddress->setEnabled(m_model.AddressEnabled());
    m_pPassword->setEnabled(m_model.PasswordEnabled());
    m_pSearch->setEnabled(m_model.SearchEnabled());
    m_pTest->setEnabled(m_model.TestEnabled());
    m_pAuth->setEnabled(m_model.AuthEnabled());
    m_pAuthCode->setEnabled(m_model.AuthCodeEnabled());
    m_pRemoteTls->setEnabled(m_model.RemoteTlsEnabled());
    m_pCaFile->setEnabled(m_model.CaFileEnabled());
    m_pBrowseCaFile->setEnabled(m_model.CaFileEnabled());
    m_pCertName->setEnabled(m_model.CertNameEnabled());
}

void CBasePage::RunLinkTest() {
    std::string message;
    std::optional<COvfDataGroup> request = m_model.TestRequest(&message);
    if (!request) {
        ShowConfigMessage(this, Utf8(message), ConfigMessageKind::kWarning);
        return;
    }
    const unsigned answers = CGwConfigLibrary::LinkTestAnswers();
    CGwConfigLibrary::Send(*request);
    m_model.TestStarted();
    CLinkTestDlg progress([answers] { return CGwConfigLibrary::LinkTestAnswers() != answers; },
                          this);
    if (progress.exec() != QDialog::Accepted) {
        return;  // the user stopped waiting; the dialog's Cancel restores the link
    }
    CSettingsSnapshot after = CGwConfigLibrary::Snapshot();
    const bool connected = after.Has(kItemLinkTestResult) && after.Int(kItemLinkTestResult) == 0;
    ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(
                                connected ? kStrUpsConnected : kStrUpsDisconnected)));
}

void CBasePage::RunSearch() {
    CSearchModeDlg mode(this);
    if (mode.exec() != QDialog::Accepted) {
        return;
    }
    CSearchResultDlg results(mode.Model(), this);
    if (results.exec() != QDialog::Accepted) {
        return;
    }
    m_model.address = results.Chosen().toStdString();
    Refresh();
}
