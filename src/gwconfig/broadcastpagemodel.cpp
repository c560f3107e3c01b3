// The broadcast page's rules.
#include "gwconfig/broadcastpagemodel.h"

#include "contracts/items.h"
#include "gwconfig/settingtext.h"

void CBroadcastPageModel::Load(const CSettingsSnapshot& s) {
    m_enabled = s.IntOrDefault(kItemIsBroadcast) != 0;
    // The stored count shows only while the channel is on.
    times = m_enabled ? std::to_string(s.IntOrDefault(kItemBroadcastNum)) : "1";
}

void CBroadcastPageModel::SetEnabled(bool on) {
    m_enabled = on;
    if (!on) {
        times = "1";
    }
}

std::optional<int> CBroadcastPageModel::TestTimes(std::string* message) const {
    const SettingLimits limits = SettingLimitsOf(kItemBroadcastNum);
    return ParseIntegerField(times, limits.lowest, limits.highest, message);
}

PageSave CBroadcastPageModel::Save() {
    std::string message;
    std::optional<int> count = TestTimes(&message);
    if (!count) {
        return PageSave::Refuse(message);
    }
    COvfDataGroup group;
    group.Add(static_cast<short>(m_enabled), kItemIsBroadcast);
    group.Add(*count, kItemBroadcastNum);
    group.Add(1, kItemCmdNetMsgSettings);
    PageSave save;
    save.groups.push_back(group);
    return save;
}
