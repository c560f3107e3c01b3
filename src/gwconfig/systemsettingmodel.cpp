// The System Setting dialog's tabs and save chain.
#include "gwconfig/systemsettingmodel.h"

#include <algorithm>

#include "gwconfig/gwconfigstrings.h"

std::vector<SettingTab> SystemSettingTabs(int upsType, bool viewUpsSetting) {
    std::vector<SettingTab> tabs{SettingTab::kBase, SettingTab::kShutdown, SettingTab::kCrisis};
    if (viewUpsSetting && upsType == 1) {
        tabs.push_back(SettingTab::kPolarity);
    }
    if (upsType == 0) {
        tabs.push_back(SettingTab::kHistory);
    }
    tabs.push_back(SettingTab::kNetwork);
    return tabs;
}

UINT SettingTabLabel(SettingTab tab) {
    switch (tab) {
        case SettingTab::kBase:
            return kStrTabBase;
        case SettingTab::kShutdown:
            return kStrTabShutdown;
        case SettingTab::kCrisis:
            return kStrTabCrisis;
        case SettingTab::kPolarity:
            return kStrTabPolarity;
        case SettingTab::kHistory:
            return kStrTabHistory;
        case SettingTab::kNetwork:
            return kStrTabNetwork;
    }
    return 0;
}

CSystemSettingModel::CSystemSettingModel(int upsType, bool viewUpsSetting, BasePageFacts facts)
    : m_tabs(SystemSettingTabs(upsType, viewUpsSetting)),
      m_base(std::move(facts)),
      m_crisis(upsType) {}

void CSystemSettingModel::Load(const CSettingsSnapshot& snapshot) {
    m_base.Load(snapshot);
    m_shutdown.Load(snapshot);
    m_crisis.Load(snapshot);
    m_polarity.Load(snapshot);
    m_history.Load(snapshot);
    m_network.Load(snapshot);
}

bool CSystemSettingModel::HasTab(SettingTab tab) const {
    return std::find(m_tabs.begin(), m_tabs.end(), tab) != m_tabs.end();
}

CPageModel& CSystemSettingModel::Page(SettingTab tab) {
    switch (tab) {
        case SettingTab::kBase:
            return m_base;
        case SettingTab::kShutdown:
            return m_shutdown;
        case SettingTab::kCrisis:
            return m_crisis;
        case SettingTab::kPolarity:
            return m_polarity;
        case SettingTab::kHistory:
            return m_history;
        case SettingTab::kNetwork:
            return m_network;
    }
    return m_base;
}

CSystemSettingModel::Outcome CSystemSettingModel::Save(const Sender& send) {
    // Tab order is the saving order: base, shutdown, crisis, then polarity
    // or history, then the UPS server.
    for (SettingTab tab : m_tabs) {
        if (std::optional<std::string> refusal = SendPage(Page(tab).Save(), send)) {
            return {false, tab, *refusal};
        }
    }
    return {};
}

void CSystemSettingModel::Cancel(const Sender& send) {
    if (std::optional<COvfDataGroup> group = m_base.CancelGroup()) {
        send(*group);
    }
}
