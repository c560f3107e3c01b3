// Reading the senders' transport settings.
#include "ovwarn/sendersettings.h"

#include "ovapi/settingstable.h"

namespace {

SettingValue Read(SettingKey key, const std::string& file) {
    const SettingRow* row = FindSetting(key);
    return row == nullptr ? SettingValue{} : ReadSetting(*row, file);
}

int ReadDefault(SettingKey key) {
    const SettingRow* row = FindSetting(key);
    return row == nullptr || row->readDefault == nullptr ? 0 : std::stoi(row->readDefault);
}

std::string TextDefault(SettingKey key) {
    const SettingRow* row = FindSetting(key);
    return row == nullptr || row->readDefault == nullptr ? std::string() : row->readDefault;
}

}  // namespace

SenderSettings ReadSenderSettings() {
    const std::string file = SettingsFilePath();
    SenderSettings s;
    s.netMsgPort = Read(SettingKey::kNetMsgPort, file).number;
    if (s.netMsgPort <= 0 || s.netMsgPort > 65535) {
        s.netMsgPort = ReadDefault(SettingKey::kNetMsgPort);
    }
    s.netMsgBroadcast = Read(SettingKey::kNetMsgBroadcast, file).text;
    if (s.netMsgBroadcast.empty()) {
        s.netMsgBroadcast = TextDefault(SettingKey::kNetMsgBroadcast);
    }
    s.soundDevice = Read(SettingKey::kSoundDevice, file).text;
    if (s.soundDevice.empty()) {
        s.soundDevice = TextDefault(SettingKey::kSoundDevice);
    }
    s.sendTimeoutSec = Read(SettingKey::kSendTimeout, file).number;
    if (s.sendTimeoutSec <= 0) {
        s.sendTimeoutSec = ReadDefault(SettingKey::kSendTimeout);
    }
    s.caFile = Read(SettingKey::kCaFile, file).text;
    s.commandTimeoutSec = Read(SettingKey::kCommandTimeout, file).number;
    if (s.commandTimeoutSec <= 0) {
        s.commandTimeoutSec = ReadDefault(SettingKey::kCommandTimeout);
    }
    return s;
}
