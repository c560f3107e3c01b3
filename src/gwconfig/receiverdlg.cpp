// The receiver dialog.
#include "gwconfig/receiverdlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "contracts/items.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/sendtest.h"
#include "gwconfig/sendtestrunner.h"

namespace {

// "Warning Receiver" and "Add" or "Modify", apart so they read as words.
std::string Title(const CReceiverModel& model) {
    return std::string(TranslatedConfigText(kStrWarningReceiver)) + " " +
           TranslatedConfigText(model.GetMode() == CReceiverModel::Mode::kAdd ? kStrAdd
                                                                              : kStrModify);
}

}  // namespace

CReceiverDlg::CReceiverDlg(CReceiverModel model, COvDB& db, int upsType, SnapshotSource snapshot,
                           QWidget* parent)
    : CConfigDialog(Title(model).c_str(), Kind::kNested, parent),
      m_model(std::move(model)),
      m_db(db),
      m_upsType(upsType),
      m_snapshot(std::move(snapshot)) {
    m_pMode = new QComboBox(this);
    m_pMode->setObjectName("mode");
    for (const WarnTypeName& t : m_model.Channels()) {
        m_pMode->addItem(QString::fromStdString(t.desc), t.channel);
    }
    m_pUser = new QLineEdit(QString::fromStdString(m_model.user), this);
    m_pUser->setObjectName("user");
    m_pContactLabel = new QLabel(this);
    m_pContact = new QLineEdit(QString::fromStdString(m_model.number), this);
    m_pContact->setObjectName("contact");
    m_pContact->setMinimumWidth(220);
    m_pCodeLabel = new QLabel("Infomation Code:", this);
    m_pCode = new QLineEdit(QString::fromStdString(m_model.code), this);
    m_pCode->setObjectName("code");
    m_pFormatLabel = new QLabel(QString::fromUtf8(ConfigText(kStrLabelFormat)), this);
    m_pFormat = new QComboBox(this);
    m_pFormat->setObjectName("format");
    m_pFormat->addItem(QString::fromUtf8(TranslatedConfigText(kStrFormatJson)),
                       static_cast<int>(WebhookFormat::kJson));
    m_pFormat->addItem(QString::fromUtf8(TranslatedConfigText(kStrFormatNtfy)),
                       static_cast<int>(WebhookFormat::kNtfy));
    m_pTest = new QPushButton(QString::fromUtf8(ConfigText(kStrSendTest)), this);
    m_pTest->setObjectName("sendTest");
    m_pRunner = new CSendTestRunner(this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Warn Mode:", this), 0, 0);
    grid->addWidget(m_pMode, 0, 1);
    grid->addWidget(new QLabel("User:", this), 1, 0);
    grid->addWidget(m_pUser, 1, 1);
    grid->addWidget(m_pContactLabel, 2, 0);
    grid->addWidget(m_pContact, 2, 1);
    grid->addWidget(m_pCodeLabel, 3, 0);
    grid->addWidget(m_pCode, 3, 1);
    grid->addWidget(m_pFormatLabel, 4, 0);
    grid->addWidget(m_pFormat, 4, 1);
    grid->addWidget(m_pTest, 5, 1, Qt::AlignLeft);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    m_pOk->setObjectName("ok");
    if (m_model.GetMode() == CReceiverModel::Mode::kAdd) {
        m_pOk->setText(QString::fromUtf8(ConfigText(kStrAdd)));
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &CReceiverDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CReceiverDlg::reject);
    connect(m_pMode, &QComboBox::activated, this, [this](int index) {
        m_model.Select(index);
        Refresh();
    });
    connect(m_pUser, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.user = t.toStdString(); });
    connect(m_pContact, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.number = t.toStdString(); });
    connect(m_pCode, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.code = t.toStdString(); });
    connect(m_pFormat, &QComboBox::activated, this, [this](int index) {
        m_model.format = static_cast<WebhookFormat>(m_pFormat->itemData(index).toInt());
    });
    connect(m_pTest, &QPushButton::clicked, this, &CReceiverDlg::SendTest);
    connect(m_pRunner, &CSendTestRunner::finished, this, [this] { Refresh(); });
    Refresh();
    Translate();
}

void CReceiverDlg::Refresh() {
    m_pMode->setCurrentIndex(m_model.Selected());
    m_pMode->setEnabled(m_model.ChannelEnabled());
    m_pContactLabel->setText(QString::fromUtf8(TranslatedConfigText(m_model.ContactLabel())));
    m_pCodeLabel->setVisible(m_model.CodeShown());
    m_pCode->setVisible(m_model.CodeShown());
    m_pFormatLabel->setVisible(m_model.FormatShown());
    m_pFormat->setVisible(m_model.FormatShown());
    m_pFormat->setCurrentIndex(m_pFormat->findData(static_cast<int>(m_model.format)));
    m_pTest->setVisible(m_model.TestShown());
    m_pTest->setEnabled(!m_pRunner->Running());
    // The rows of another channel leave no gap above the buttons; the width
    // a user gave the dialog stays.
    if (isVisible()) {
        layout()->activate();
        resize(width(), sizeHint().height());
    }
}

void CReceiverDlg::SendTest() {
    std::string message;
    if (!m_model.Validate(&message)) {
        ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
        return;
    }
    const std::string contact = m_model.Contact();
    const bool hook = m_model.FormatShown();
    const QString channel = m_pMode->currentText();
    if (m_pRunner->Start(channel, [contact, hook](std::string* why) {
            return hook ? SendTestWebhook(contact, why) : SendTestCommand(contact, why);
        })) {
        m_pTest->setEnabled(false);
    }
}

void CReceiverDlg::accept() {
    std::string message;
    CWarnDefTable table(m_db);
    if (!m_model.Validate(&message) ||
        !m_model.Store(table, m_upsType, m_snapshot ? m_snapshot() : CSettingsSnapshot(),
                       &message)) {
        ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
        return;
    }
    COvfDataGroup reload;
    reload.Add(1, kItemSoundReload);
    CGwConfigLibrary::Send(reload);
    QDialog::accept();
}
