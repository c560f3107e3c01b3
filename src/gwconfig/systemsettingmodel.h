// CSystemSettingModel: the "System Setting" dialog without its widgets: its
// tabs (four or five by the UPS type), its six pages, and the order in
// which OK saves them: base, shutdown, crisis, polarity, history, UPS
// server. A page
// that refuses stops the chain and keeps the dialog open; the pages before
// it have already sent their groups. A group that the channel does not take
// stops the chain in the same way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "gwconfig/basepagemodel.h"
#include "gwconfig/crisispagemodel.h"
#include "gwconfig/historypagemodel.h"
#include "gwconfig/networkpagemodel.h"
#include "gwconfig/polaritypagemodel.h"
#include "gwconfig/shutdownpagemodel.h"

enum class SettingTab { kBase, kShutdown, kCrisis, kPolarity, kHistory, kNetwork };

// The tabs, in order: the polarity page for a contact-signal UPS (type 1)
// when the settings file's view IsviewUpsSetting is not 0, the history page
// for a UPS that reports measurements (type 0), and last the UPS server's
// page, whatever the UPS.
AW_EXPORT std::vector<SettingTab> SystemSettingTabs(int upsType, bool viewUpsSetting);
// The string id of a tab's label.
AW_EXPORT UINT SettingTabLabel(SettingTab tab);

class AW_EXPORT CSystemSettingModel {
public:
    using Sender = std::function<bool(const COvfDataGroup&)>;

    CSystemSettingModel(int upsType, bool viewUpsSetting, BasePageFacts facts);

    void Load(const CSettingsSnapshot& snapshot);

    const std::vector<SettingTab>& Tabs() const { return m_tabs; }
    bool HasTab(SettingTab tab) const;

    CBasePageModel& Base() { return m_base; }
    CShutdownPageModel& Shutdown() { return m_shutdown; }
    CCrisisPageModel& Crisis() { return m_crisis; }
    CPolarityPageModel& Polarity() { return m_polarity; }
    CHistoryPageModel& History() { return m_history; }
    CNetworkPageModel& Network() { return m_network; }

    bool PolarityEnabled() const { return CPolarityPageModel::Enabled(m_base.Remote()); }

    struct Outcome {
        bool accepted = true;
        SettingTab refusedBy = SettingTab::kBase;  // when not accepted
        std::string refusal;
    };
    // OK: saves the pages of the dialog's tabs in order, sending each
    // page's groups through send before the next page saves.
    Outcome Save(const Sender& send);
    // Cancel: what the base page sends after a link test.
    void Cancel(const Sender& send);

private:
    CPageModel& Page(SettingTab tab);

    std::vector<SettingTab> m_tabs;
    CBasePageModel m_base;
    CShutdownPageModel m_shutdown;
    CCrisisPageModel m_crisis;
    CPolarityPageModel m_polarity;
    CHistoryPageModel m_history;
    CNetworkPageModel m_network;
};
