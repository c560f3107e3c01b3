// The shutdown page's rules.
#include "gwconfig/shutdownpagemodel.h"

#include <algorithm>

#include "contracts/items.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/settingtext.h"

void CShutdownPageModel::Load(const CSettingsSnapshot& s) {
    m_snapSaveFiles = s.IntOrDefault(kItemIsSaveFile) != 0;
    m_snapTurnOff = s.IntOrDefault(kItemIsCloseUps) != 0;
    m_snapDelay = s.IntOrDefault(kItemIsCloseUpsTime);
    m_snapShowSaved = s.IntOrDefault(kItemIsShowCase) != 0;
    m_snapProgram = s.TextOrDefault(kItemDoProgram);
    saveFiles = m_snapSaveFiles;
    m_turnOff = m_snapTurnOff;
    delay = std::to_string(m_snapDelay);
    showSaved = m_snapShowSaved;
    program = m_snapProgram;
}

void CShutdownPageModel::SetTurnOffUps(bool on) {
    m_turnOff = on;
    if (!on) {
        delay = "1";
    }
}

PageSave CShutdownPageModel::Save() {
    std::string message;
    const SettingLimits limits = SettingLimitsOf(kItemIsCloseUpsTime);
    std::optional<int> seconds = ParseIntegerField(delay, limits.lowest, limits.highest, &message);
    if (!seconds) {
        return PageSave::Refuse(message);
    }
    if (program != m_snapProgram &&
        !CheckSettingText(kItemDoProgram, program, kStrFieldProgram, &message)) {
        return PageSave::Refuse(message);
    }
    const int sent = std::clamp(*seconds, kSentLowest, kSentHighest);
    COvfDataGroup group;
    if (saveFiles != m_snapSaveFiles) {
        group.Add(static_cast<short>(saveFiles), kItemIsSaveFile);
    }
    if (m_turnOff != m_snapTurnOff) {
        group.Add(static_cast<short>(m_turnOff), kItemIsCloseUps);
    }
    if (sent != m_snapDelay) {
        group.Add(sent, kItemIsCloseUpsTime);
    }
    if (showSaved != m_snapShowSaved) {
        group.Add(static_cast<short>(showSaved), kItemIsShowCase);
    }
    if (program != m_snapProgram) {
        group.Add(program.c_str(), kItemDoProgram);
    }
    PageSave save;
    if (group.GetSize() > 0) {
        group.Add(1, kItemCmdPowerSettings);
        save.groups.push_back(group);
    }
    return save;
}
