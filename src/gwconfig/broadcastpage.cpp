// The broadcast page's widgets.
#include "gwconfig/broadcastpage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gwconfig/broadcastpagemodel.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/sendtestrunner.h"

CBroadcastPage::CBroadcastPage(CBroadcastPageModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_pRunner(new CSendTestRunner(this)) {
    m_pEnable = new QCheckBox("Enable NT messenger Warning", this);
    m_pEnable->setObjectName("enable");
    m_pTimes = new QLineEdit(this);
    m_pTimes->setObjectName("times");
    m_pTimes->setMaximumWidth(80);
    m_pTest = new QPushButton(QString::fromUtf8(ConfigText(kStrSendTest)), this);
    m_pTest->setObjectName("sendTest");

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Send Message times:", this));
    row->addWidget(m_pTimes);
    row->addStretch(1);
    auto* test = new QHBoxLayout;
    test->addStretch(1);
    test->addWidget(m_pTest);
    auto* note = new QLabel(QString::fromUtf8(ConfigText(kStrBroadcastNote)), this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEnable);
    layout->addLayout(row);
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addLayout(test);

    connect(m_pEnable, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetEnabled(on);
        Refresh();
    });
    connect(m_pTimes, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.times = text.toStdString(); });
    connect(m_pTest, &QPushButton::clicked, this, &CBroadcastPage::SendTest);
    connect(m_pRunner, &CSendTestRunner::finished, this, [this] { Refresh(); });
    Refresh();
}

void CBroadcastPage::Refresh() {
    const QSignalBlocker block(m_pEnable);
    m_pEnable->setChecked(m_model.Enabled());
    m_pTimes->setText(QString::fromStdString(m_model.times));
    m_pTimes->setEnabled(m_model.TimesEnabled());
    m_pTest->setEnabled(m_model.TestEnabled() && !m_pRunner->Running());
}

void CBroadcastPage::SendTest() {
    std::string message;
    std::optional<int> times = m_model.TestTimes(&message);
    if (!times) {
        ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
        return;
    }
    m_pRunner->Start(QString::fromUtf8(TranslatedConfigText(kStrTabBroadcast)),
                     [count = *times] { return SendTestNetMessage(count); });
    Refresh();
}
