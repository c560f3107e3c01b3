// The sound page's widgets.
#include "gwconfig/soundpage.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "gwconfig/eventfileview.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/sendtestrunner.h"
#include "gwconfig/soundpagemodel.h"

CSoundPage::CSoundPage(CSoundPageModel& model, std::string folder, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_folder(std::move(folder)),
      m_controls(this, "Enable sound warning", "Play Times:") {
    m_pFiles = new CEventFileView(m_model.Files(), m_folder, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_controls.Switch());
    layout->addLayout(m_controls.CountRow());
    layout->addWidget(new QLabel("Sound files:", this));
    layout->addWidget(m_pFiles, 1);
    layout->addLayout(m_controls.TestRow());

    m_controls.Bind(
        m_model, [this] { Refresh(); }, [this] { SendTest(); });
    Refresh();
}

void CSoundPage::Refresh() {
    m_controls.Show(m_model, m_model.ListEnabled());
    m_pFiles->Refresh(m_model.ListEnabled());
}

void CSoundPage::SendTest() {
    const int row = std::max(0, m_pFiles->SelectedRow());
    const std::string file = m_model.Files().Rows()[static_cast<std::size_t>(row)].file;
    const std::string path = file.empty() ? std::string() : m_folder + file;
    const auto send = [path](int count) {
        return [path, count] { return SendTestSound(path, count); };
    };
    if (m_controls.SendTest(m_model, QString::fromUtf8(TranslatedConfigText(kStrTabSound)), send)) {
        Refresh();
    }
}
