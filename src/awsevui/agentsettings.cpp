// Reading the agent's settings.
#include "awsevui/agentsettings.h"

#include "contracts/items.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"

namespace {

// A switch or count: 0 when the key is missing, its default (said in the
// watch log) when the file holds a value the table refuses.
int ItemKey(UINT item, const std::string& file) {
    const SettingRow* row = FindSetting(item);
    return row == nullptr ? 0 : ReadSetting(*row, file).number;
}

SettingValue NamedKey(SettingKey key, const std::string& file) {
    const SettingRow* row = FindSetting(key);
    return row == nullptr ? SettingValue() : ReadSetting(*row, file);
}

}  // namespace

AgentSettings AgentSettings::Read(const std::string& settingsFile) {
    AgentSettings s;
    s.isWindow = ItemKey(kItemIsWindow, settingsFile);
    s.isSound = ItemKey(kItemIsSound, settingsFile);
    s.soundDegree = ItemKey(kItemSoundDegree, settingsFile);
    s.idleTime = static_cast<unsigned>(ItemKey(kItemIdleTime, settingsFile));
    s.isShowCase = ItemKey(kItemIsShowCase, settingsFile) != 0;
    std::string folder = NamedKey(SettingKey::kSoundPath, settingsFile).text;
    if (folder.empty()) {
        folder = "sound";
    }
    // An absolute folder is taken as it is; a relative one lies in the
    // program directory.
    s.soundDirectory = (folder.front() == '/' ? folder : ProgramDirectory() + folder) + "/";
    s.version = NamedKey(SettingKey::kVersion, settingsFile).text;
    s.netMsgPort = NamedKey(SettingKey::kNetMsgPort, settingsFile).number;
    return s;
}
