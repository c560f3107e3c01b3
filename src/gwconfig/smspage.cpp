// The SMS page's widgets.
#include "gwconfig/smspage.h"

#include <QButtonGroup>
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

#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/sendtestrunner.h"
#include "gwconfig/smspagemodel.h"
#include "gwconfig/testaddressprompt.h"

namespace {

void Show(QLineEdit* edit, const std::string& text) {
    if (edit->text() != QString::fromStdString(text)) {
        edit->setText(QString::fromStdString(text));
    }
}

}  // namespace

QLineEdit* CSmsPage::Bind(const char* name, std::string CSmsPageModel::*field, bool masked) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
    }
    connect(edit, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { m_model.*field = text.toStdString(); });
    return edit;
}

CSmsPage::CSmsPage(CSmsPageModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_pRunner(new CSendTestRunner(this)) {
    m_pEnable = new QCheckBox("Enable SMS warning", this);
    m_pEnable->setObjectName("enable");
    m_pModem = new QRadioButton("Send SMS by GSM Modem", this);
    m_pModem->setObjectName("byModem");
    m_pInternet = new QRadioButton("Send SMS by internet SMS service provider", this);
    m_pInternet->setObjectName("byInternet");
    auto* route = new QButtonGroup(this);
    route->addButton(m_pModem, CSmsPageModel::kModeGsmModem);
    route->addButton(m_pInternet, CSmsPageModel::kModeInternet);
    m_pPort = new QComboBox(this);
    m_pPort->setObjectName("port");
    m_pPort->setMinimumWidth(120);
    m_pBaud = Bind("baud", &CSmsPageModel::baud);
    m_pCentre = Bind("centre", &CSmsPageModel::centre);
    m_pDefault = new QCheckBox("Default", this);
    m_pDefault->setObjectName("centreDefault");
    m_pAutoDial = new QCheckBox("Auto dial to connect internet", this);
    m_pAutoDial->setObjectName("autoDial");
    m_pDialNumber = Bind("dialNumber", &CSmsPageModel::dialNumber);
    m_pDialUser = Bind("dialUser", &CSmsPageModel::dialUser);
    m_pDialPassword = Bind("dialPassword", &CSmsPageModel::dialPassword, true);
    m_pGateway = Bind("gateway", &CSmsPageModel::gateway);
    m_pUserCode = Bind("userCode", &CSmsPageModel::userCode);
    m_pGatewayPassword = Bind("gatewayPassword", &CSmsPageModel::gatewayPassword, true);
    m_pExtend = Bind("extend", &CSmsPageModel::extend);
    m_pTest = new QPushButton(QString::fromUtf8(ConfigText(kStrSendTest)), this);
    m_pTest->setObjectName("sendTest");

    auto* modem = new QGroupBox(this);
    auto* modemGrid = new QGridLayout(modem);
    modemGrid->addWidget(m_pModem, 0, 0, 1, 3);
    modemGrid->addWidget(new QLabel("GSM MODEM connected to :", modem), 1, 0);
    modemGrid->addWidget(m_pPort, 1, 1);
    modemGrid->addWidget(new QLabel("Baud Rate:", modem), 2, 0);
    modemGrid->addWidget(m_pBaud, 2, 1);
    modemGrid->addWidget(new QLabel("SMS Center:", modem), 3, 0);
    modemGrid->addWidget(m_pCentre, 3, 1);
    modemGrid->addWidget(m_pDefault, 3, 2);
    modemGrid->setColumnStretch(1, 1);

    auto* internet = new QGroupBox(this);
    auto* netGrid = new QGridLayout(internet);
    netGrid->addWidget(m_pInternet, 0, 0, 1, 4);
    netGrid->addWidget(m_pAutoDial, 1, 0, 1, 4);
    netGrid->addWidget(new QLabel("Telephone number:", internet), 2, 0);
    netGrid->addWidget(m_pDialNumber, 2, 1, 1, 3);
    netGrid->addWidget(new QLabel("User Name:", internet), 3, 0);
    netGrid->addWidget(m_pDialUser, 3, 1);
    netGrid->addWidget(new QLabel("Password:", internet), 3, 2);
    netGrid->addWidget(m_pDialPassword, 3, 3);
    netGrid->addWidget(new QLabel("SMS Getway:", internet), 4, 0);
    netGrid->addWidget(m_pGateway, 4, 1, 1, 3);
    netGrid->addWidget(new QLabel("User Code:", internet), 5, 0);
    netGrid->addWidget(m_pUserCode, 5, 1);
    netGrid->addWidget(new QLabel("Password:", internet), 5, 2);
    netGrid->addWidget(m_pGatewayPassword, 5, 3);
    netGrid->addWidget(new QLabel("Extend Option:", internet), 6, 0);
    netGrid->addWidget(m_pExtend, 6, 1, 1, 3);
    netGrid->setColumnStretch(1, 1);
    netGrid->setColumnStretch(3, 1);

    auto* test = new QHBoxLayout;
    test->addStretch(1);
    test->addWidget(m_pTest);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEnable);
    layout->addWidget(modem);
    layout->addWidget(internet);
    layout->addStretch(1);
    layout->addLayout(test);

    connect(m_pEnable, &QCheckBox::toggled, this, [this](bool on) {
        m_model.enabled = on;
        Refresh();
    });
    connect(route, &QButtonGroup::idClicked, this, [this](int id) {
        m_model.mode = id;
        Refresh();
    });
    connect(m_pDefault, &QCheckBox::toggled, this, [this](bool on) {
        m_model.centreDefault = on;
        Refresh();
    });
    connect(m_pAutoDial, &QCheckBox::toggled, this, [this](bool on) {
        m_model.autoDial = on;
        Refresh();
    });
    connect(m_pPort, &QComboBox::activated, this,
            [this](int index) { m_model.Ports().Select(index); });
    connect(m_pTest, &QPushButton::clicked, this, &CSmsPage::SendTest);
    connect(m_pRunner, &CSendTestRunner::finished, this, [this] { Refresh(); });
    Refresh();
}

void CSmsPage::Refresh() {
    const QSignalBlocker b1(m_pEnable), b2(m_pModem), b3(m_pInternet), b4(m_pDefault),
        b5(m_pAutoDial), b6(m_pPort);
    m_pEnable->setChecked(m_model.enabled);
    (m_model.mode == CSmsPageModel::kModeInternet ? m_pInternet : m_pModem)->setChecked(true);
    m_pDefault->setChecked(m_model.centreDefault);
    m_pAutoDial->setChecked(m_model.autoDial);
    m_pPort->clear();
    for (int port : m_model.Ports().Listed()) {
        m_pPort->addItem(QString::fromStdString(CModemPortList::Text(port)), port);
    }
    m_pPort->setCurrentIndex(m_model.Ports().Selected());
    Show(m_pBaud, m_model.baud);
    Show(m_pCentre, m_model.centre);
    Show(m_pDialNumber, m_model.dialNumber);
    Show(m_pDialUser, m_model.dialUser);
    Show(m_pDialPassword, m_model.dialPassword);
    Show(m_pGateway, m_model.gateway);
    Show(m_pUserCode, m_model.userCode);
    Show(m_pGatewayPassword, m_model.gatewayPassword);
    Show(m_pExtend, m_model.extend);

    m_pModem->setEnabled(m_model.ModeEnabled());
    m_pInternet->setEnabled(m_model.ModeEnabled());
    const bool modem = m_model.ModemEnabled();
    m_pPort->setEnabled(modem);
    m_pBaud->setEnabled(modem);
    m_pDefault->setEnabled(modem);
    m_pCentre->setEnabled(m_model.CentreEnabled());
    const bool internet = m_model.InternetEnabled();
    for (QWidget* w :
         {static_cast<QWidget*>(m_pAutoDial), static_cast<QWidget*>(m_pGateway),
          static_cast<QWidget*>(m_pUserCode), static_cast<QWidget*>(m_pGatewayPassword),
          static_cast<QWidget*>(m_pExtend)}) {
        w->setEnabled(internet);
    }
    for (QLineEdit* w : {m_pDialNumber, m_pDialUser, m_pDialPassword}) {
        w->setEnabled(m_model.DialEnabled());
    }
    m_pTest->setEnabled(m_model.TestEnabled() && !m_pRunner->Running());
}

void CSmsPage::SendTest() {
    const QString to =
        AskTestAddress(this, QString::fromUtf8(TranslatedConfigText(kStrTestSmsTo)), QString());
    if (to.isEmpty()) {
        return;
    }
    m_pRunner->Start(QString::fromUtf8(TranslatedConfigText(kStrTabSms)),
                     [values = m_model.TestValues(), phone = to.toStdString()](std::string* why) {
                         return SendTestSmsWeb(values, phone, why);
                     });
    Refresh();
}
