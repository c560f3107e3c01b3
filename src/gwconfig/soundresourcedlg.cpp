// The Sound Resource dialog.
#include "gwconfig/soundresourcedlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gwconfig/configmessage.h"
#include "gwconfig/filechooser.h"

CSoundResourceDlg::CSoundResourceDlg(CSoundResourceModel model, QWidget* parent)
    : CConfigDialog("Sound Resource", Kind::kNested, parent), m_model(std::move(model)) {
    m_pInfo = new QLineEdit(QString::fromStdString(m_model.info), this);
    m_pInfo->setObjectName("info");
    m_pInfo->setReadOnly(true);
    m_pFile = new QLineEdit(QString::fromStdString(m_model.file), this);
    m_pFile->setObjectName("file");
    m_pFile->setMinimumWidth(240);
    m_pBrowse = new QPushButton("Browse", this);
    m_pBrowse->setObjectName("browse");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Warn Information:", this), 0, 0);
    grid->addWidget(m_pInfo, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Resource File:", this), 1, 0);
    grid->addWidget(m_pFile, 1, 1);
    grid->addWidget(m_pBrowse, 1, 2);
    auto* folder = new QLabel(QString::fromStdString(m_model.Folder()), this);
    folder->setObjectName("folder");
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(folder, 2, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSoundResourceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSoundResourceDlg::reject);
    connect(m_pBrowse, &QPushButton::clicked, this, &CSoundResourceDlg::Browse);
    connect(m_pFile, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.file = text.trimmed().toStdString(); });
    Translate();
}

void CSoundResourceDlg::Browse() {
    const QString chosen = ChooseFile(this, FileChoice::kOpen, "Browse",
                                      QString::fromStdString(m_model.Folder()), "*.wav (*.wav)");
    if (chosen.isEmpty()) {
        return;
    }
    std::string message;
    if (!m_model.TakeBrowsed(chosen.toStdString(), &message)) {
        ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
        return;
    }
    m_pFile->setText(QString::fromStdString(m_model.file));
}

void CSoundResourceDlg::accept() {
    std::string message;
    if (!m_model.Accept(&message)) {
        ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
        return;
    }
    QDialog::accept();
}
