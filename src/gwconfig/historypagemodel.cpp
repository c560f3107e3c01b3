// The history page's rules.
#include "gwconfig/historypagemodel.h"

#include "contracts/items.h"
#include "gwconfig/settingtext.h"

void CHistoryPageModel::Load(const CSettingsSnapshot& s) {
    m_record = s.Int(kItemIsRecord, 0) != 0;
    interval = std::to_string(s.Int(kItemRecordSpace, 1));
    keepDays = std::to_string(s.IntOrDefault(kItemRecordDate));
}

void CHistoryPageModel::SetRecord(bool on) {
    m_record = on;
    if (!on) {
        interval = std::to_string(kUncheckedInterval);
    }
}

PageSave CHistoryPageModel::Save() {
    std::string message;
    const SettingLimits space = SettingLimitsOf(kItemRecordSpace);
    std::optional<int> minutes = ParseIntegerField(interval, space.lowest, space.highest, &message);
    if (!minutes) {
        if (m_record) {
            return PageSave::Refuse(message);
        }
        // A locked interval that the service could not use goes back as
        // the one unchecking gives.
        minutes = kUncheckedInterval;
    }
    const SettingLimits kept = SettingLimitsOf(kItemRecordDate);
    std::optional<int> days = ParseIntegerField(keepDays, kept.lowest, kept.highest, &message);
    if (!days) {
        return PageSave::Refuse(message);
    }
    COvfDataGroup group;
    group.Add(static_cast<short>(m_record), kItemIsRecord);
    group.Add(*minutes, kItemRecordSpace);
    group.Add(*days, kItemRecordDate);
    group.Add(1, kItemCmdRecordSettings);
    PageSave save;
    save.groups.push_back(group);
    return save;
}
