// The broadcast page's widgets.
#include "gwconfig/broadcastpage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "gwconfig/broadcastpagemodel.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/sendtestrunner.h"

CBroadcastPage::CBroadcastPage(CBroadcastPageModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_controls(this, "Enable NT messenger Warning", "Send Message times:") {
    auto* note = new QLabel(QString::fromUtf8(ConfigText(kStrBroadcastNote)), this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_controls.Switch());
    layout->addLayout(m_controls.CountRow());
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addLayout(m_controls.TestRow());

    m_controls.Bind(
        m_model, [this] { Refresh(); }, [this] { SendTest(); });
    Refresh();
}

void CBroadcastPage::Refresh() {
    m_controls.Show(m_model, m_model.TimesEnabled());
}

void CBroadcastPage::SendTest() {
    const auto send = [](int count) { return [count] { return SendTestNetMessage(count); }; };
    if (m_controls.SendTest(m_model, QString::fromUtf8(TranslatedConfigText(kStrTabBroadcast)),
                            send)) {
        Refresh();
    }
}
