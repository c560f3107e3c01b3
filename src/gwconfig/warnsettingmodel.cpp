// The Warn parameter setting dialog's tabs and save chain.
#include "gwconfig/warnsettingmodel.h"

#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/warnchannels.h"
#include "ovapi/settingstable.h"
#include "ovcomm/serialports.h"

const std::vector<WarnTab>& WarnSettingTabs() {
    static const std::vector<WarnTab> tabs{
        WarnTab::kPager, WarnTab::kBroadcast, WarnTab::kEmail, WarnTab::kSms,
        WarnTab::kSound, WarnTab::kTelephone, WarnTab::kPopup};
    return tabs;
}

UINT WarnTabLabel(WarnTab tab) {
    switch (tab) {
        case WarnTab::kPager:
            return kStrTabPager;
        case WarnTab::kBroadcast:
            return kStrTabBroadcast;
        case WarnTab::kEmail:
            return kStrTabEmail;
        case WarnTab::kSms:
            return kStrTabSms;
        case WarnTab::kSound:
            return kStrTabSound;
        case WarnTab::kTelephone:
            return kStrTabTelephone;
        case WarnTab::kPopup:
            return kStrTabPopup;
    }
    return 0;
}

WarnSettingFacts WarnSettingFacts::Read(int upsType) {
    WarnSettingFacts facts;
    facts.upsType = upsType;
    facts.settingsFile = SettingsFilePath();
    CUIntArray ports;
    EnumerateSerialPorts(ports);
    facts.serialPorts.assign(ports.begin(), ports.end());
    return facts;
}

CWarnSettingModel::CWarnSettingModel(WarnSettingFacts facts)
    : m_upsType(facts.upsType == 1 ? 1 : 0),
      m_pager(m_upsType, facts.serialPorts),
      m_sms(facts.serialPorts, facts.settingsFile),
      m_sound(m_upsType),
      m_telephone(m_upsType) {}

void CWarnSettingModel::Load(const CSettingsSnapshot& snapshot) {
    m_pager.Load(snapshot);
    m_broadcast.Load(snapshot);
    m_email.Load(snapshot);
    m_sms.Load(snapshot);
    m_sound.Load(snapshot);
    m_telephone.Load(snapshot);
    m_popup.Load(snapshot);
}

void CWarnSettingModel::EnterPage(WarnTab tab) {
    if (tab == WarnTab::kPager) {
        m_pager.ApplyExclusions(m_sms.HeldPort());
    } else if (tab == WarnTab::kSms) {
        m_sms.ApplyExclusions(m_pager.HeldPort());
    }
}

CPageModel& CWarnSettingModel::Page(WarnTab tab) {
    switch (tab) {
        case WarnTab::kPager:
            return m_pager;
        case WarnTab::kBroadcast:
            return m_broadcast;
        case WarnTab::kEmail:
            return m_email;
        case WarnTab::kSms:
            return m_sms;
        case WarnTab::kSound:
            return m_sound;
        case WarnTab::kTelephone:
            return m_telephone;
        case WarnTab::kPopup:
            return m_popup;
    }
    return m_pager;
}

CWarnSettingModel::Outcome CWarnSettingModel::Save(const Sender& send, const Rewriter& rewrite) {
    // One modem cannot be both: nothing is saved while they share a port.
    if (m_pager.HeldPort() != 0 && m_pager.HeldPort() == m_sms.HeldPort()) {
        return {false, WarnTab::kSms, TranslatedConfigText(kStrPortHeldByPager)};
    }
    // Tab order is the saving order.
    for (WarnTab tab : WarnSettingTabs()) {
        PageSave save = Page(tab).Save();
        // The receivers' rows follow only what the channel took.
        if (std::optional<std::string> refusal = SendPage(save, send)) {
            return {false, tab, *refusal};
        }
        if (tab == WarnTab::kPager) {
            rewrite(kChannelPager);
        } else if (tab == WarnTab::kSound) {
            rewrite(kChannelSound);
        } else if (tab == WarnTab::kTelephone && !save.groups.empty()) {
            rewrite(kChannelVoice);
        }
    }
    return {};
}
