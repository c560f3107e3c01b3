// The e-mail page's widgets.
#include "gwconfig/emailpage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gwconfig/configmessage.h"
#include "gwconfig/emailpagemodel.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/sendtestrunner.h"
#include "gwconfig/testaddressprompt.h"

namespace {

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

void Show(QLineEdit* edit, const std::string& text) {
    if (edit->text() != QString::fromStdString(text)) {
        edit->setText(QString::fromStdString(text));
    }
}

}  // namespace

CEmailPage::CEmailPage(CEmailPageModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_pRunner(new CSendTestRunner(this)) {
    m_pEnable = new QCheckBox("Enable E-mail warning", this);
    m_pEnable->setObjectName("enable");
    m_pServer = Edit(this, "server");
    m_pSender = Edit(this, "sender");
    m_pAuth = new QCheckBox("SMTP Authentication", this);
    m_pAuth->setObjectName("auth");
    m_pUser = Edit(this, "user");
    m_pPassword = Edit(this, "password");
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pTest = new QPushButton(QString::fromUtf8(ConfigText(kStrSendTest)), this);
    m_pTest->setObjectName("sendTest");

    auto* server = new QGridLayout;
    server->addWidget(new QLabel("SMTP Server:", this), 0, 0);
    server->addWidget(m_pServer, 0, 1);
    server->addWidget(new QLabel("Send Email Address:", this), 1, 0);
    server->addWidget(m_pSender, 1, 1);
    auto* login = new QGroupBox(this);
    auto* loginGrid = new QGridLayout(login);
    loginGrid->addWidget(m_pAuth, 0, 0, 1, 2);
    loginGrid->addWidget(new QLabel("User Name:", login), 1, 0);
    loginGrid->addWidget(m_pUser, 1, 1);
    loginGrid->addWidget(new QLabel("Password:", login), 2, 0);
    loginGrid->addWidget(m_pPassword, 2, 1);
    auto* test = new QHBoxLayout;
    test->addStretch(1);
    test->addWidget(m_pTest);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEnable);
    layout->addLayout(server);
    layout->addWidget(login);
    layout->addStretch(1);
    layout->addLayout(test);

    connect(m_pEnable, &QCheckBox::toggled, this, [this](bool on) {
        m_model.enabled = on;
        Refresh();
    });
    connect(m_pAuth, &QCheckBox::toggled, this, [this](bool on) {
        m_model.auth = on;
        Refresh();
    });
    connect(m_pServer, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.server = t.toStdString(); });
    connect(m_pSender, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.sender = t.toStdString(); });
    connect(m_pUser, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.user = t.toStdString(); });
    connect(m_pPassword, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.password = t.toStdString(); });
    connect(m_pTest, &QPushButton::clicked, this, &CEmailPage::SendTest);
    connect(m_pRunner, &CSendTestRunner::finished, this, [this] { Refresh(); });
    Refresh();
}

void CEmailPage::Refresh() {
    const QSignalBlocker b1(m_pEnable), b2(m_pAuth);
    m_pEnable->setChecked(m_model.enabled);
    m_pAuth->setChecked(m_model.auth);
    Show(m_pServer, m_model.server);
    Show(m_pSender, m_model.sender);
    Show(m_pUser, m_model.user);
    Show(m_pPassword, m_model.password);
    m_pServer->setEnabled(m_model.ServerEnabled());
    m_pSender->setEnabled(m_model.ServerEnabled());
    m_pAuth->setEnabled(m_model.AuthEnabled());
    m_pUser->setEnabled(m_model.LoginEnabled());
    m_pPassword->setEnabled(m_model.LoginEnabled());
    m_pTest->setEnabled(m_model.TestEnabled() && !m_pRunner->Running());
}

void CEmailPage::SendTest() {
    const QString to = AskTestAddress(this, QString::fromUtf8(TranslatedConfigText(kStrTestMailTo)),
                                      QString::fromStdString(m_model.sender));
    if (to.isEmpty()) {
        return;
    }
    m_pRunner->Start(QString::fromUtf8(TranslatedConfigText(kStrTabEmail)),
                     [values = m_model.TestValues(), address = to.toStdString()](std::string* why) {
                         return SendTestEmail(values, address, why);
                     });
    Refresh();
}
