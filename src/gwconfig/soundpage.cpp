// The sound page's widgets.
#include "gwconfig/soundpage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gwconfig/configmessage.h"
#include "gwconfig/eventfileview.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/sendtestrunner.h"
#include "gwconfig/soundpagemodel.h"

CSoundPage::CSoundPage(CSoundPageModel& model, std::string folder, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_folder(std::move(folder)),
      m_pRunner(new CSendTestRunner(this)) {
    m_pEnable = new QCheckBox("Enable sound warning", this);
    m_pEnable->setObjectName("enable");
    m_pTimes = new QLineEdit(this);
    m_pTimes->setObjectName("times");
    m_pTimes->setMaximumWidth(80);
    m_pFiles = new CEventFileView(m_model.Files(), m_folder, this);
    m_pTest = new QPushButton(QString::fromUtf8(ConfigText(kStrSendTest)), this);
    m_pTest->setObjectName("sendTest");

    auto* times = new QHBoxLayout;
    times->addWidget(new QLabel("Play Times:", this));
    times->addWidget(m_pTimes);
    times->addStretch(1);
    auto* test = new QHBoxLayout;
    test->addStretch(1);
    test->addWidget(m_pTest);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEnable);
    layout->addLayout(times);
    layout->addWidget(new QLabel("Sound files:", this));
    layout->addWidget(m_pFiles, 1);
    layout->addLayout(test);

    connect(m_pEnable, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetEnabled(on);
        Refresh();
    });
    connect(m_pTimes, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.times = text.toStdString(); });
    connect(m_pTest, &QPushButton::clicked, this, &CSoundPage::SendTest);
    connect(m_pRunner, &CSendTestRunner::finished, this, [this] { Refresh(); });
    Refresh();
}

void CSoundPage::Refresh() {
    const QSignalBlocker block(m_pEnable);
    m_pEnable->setChecked(m_model.Enabled());
    m_pTimes->setText(QString::fromStdString(m_model.times));
    m_pTimes->setEnabled(m_model.ListEnabled());
    m_pFiles->Refresh(m_model.ListEnabled());
    m_pTest->setEnabled(m_model.TestEnabled() && !m_pRunner->Running());
}

void CSoundPage::SendTest() {
    std::string message;
    std::optional<int> times = m_model.TestTimes(&message);
    if (!times) {
        ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
        return;
    }
    const int row = std::max(0, m_pFiles->SelectedRow());
    const std::string file = m_model.Files().Rows()[static_cast<std::size_t>(row)].file;
    m_pRunner->Start(QString::fromUtf8(TranslatedConfigText(kStrTabSound)),
                     [path = file.empty() ? std::string() : m_folder + file, count = *times] {
                         return SendTestSound(path, count);
                     });
    Refresh();
}
