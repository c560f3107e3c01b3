// The sound page's rules.
#include "gwconfig/soundpagemodel.h"

#include "contracts/items.h"
#include "gwconfig/settingtext.h"

CSoundPageModel::CSoundPageModel(int upsType) : m_files(upsType, CEventFileList::Kind::kSound) {
    Load(CSettingsSnapshot());
}

void CSoundPageModel::Load(const CSettingsSnapshot& s) {
    m_enabled = s.IntOrDefault(kItemIsSound) != 0;
    times = std::to_string(s.IntOrDefault(kItemSoundDegree));
    m_files.Load(s);
}

void CSoundPageModel::SetEnabled(bool on) {
    m_enabled = on;
    if (!on) {
        times = "1";
    }
}

std::optional<int> CSoundPageModel::TestTimes(std::string* message) const {
    // A test plays at least once, whatever the stored option allows.
    return ParseIntegerField(times, 1, SettingLimitsOf(kItemSoundDegree).highest, message);
}

PageSave CSoundPageModel::Save() {
    std::string message;
    const SettingLimits limits = SettingLimitsOf(kItemSoundDegree);
    std::optional<int> count = ParseIntegerField(times, limits.lowest, limits.highest, &message);
    if (!count) {
        return PageSave::Refuse(message);
    }
    COvfDataGroup group;
    group.Add(static_cast<short>(m_enabled), kItemIsSound);
    group.Add(*count, kItemSoundDegree);
    if (m_files.Changed()) {
        m_files.AddFiles(group);
    }
    group.Add(1, kItemCmdSoundSettings);
    PageSave save;
    save.groups.push_back(group);
    return save;
}
