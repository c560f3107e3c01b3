// Reading the [NETWORK] keys.
#include "gwcomm/networksettings.h"

#include "ovapi/settingstable.h"
#include "ovapi/watch.h"

namespace {

// The key's value when the file holds an allowed one; a missing key keeps
// what the caller has, a refused one (said in the watch log) its default.
const SettingRow& Row(SettingKey key) {
    return *FindSetting(key);
}

bool Present(SettingKey key, const std::string& file) {
    const SettingReading reading = InspectSetting(Row(key), file);
    return reading.present && !(reading.written.empty() && Row(key).type != SettingType::kString);
}

void ReadFlag(SettingKey key, bool& field, const std::string& file) {
    if (Present(key, file)) {
        field = ReadSetting(Row(key), file).number == 1;
    }
}

void ReadCount(SettingKey key, int& field, const std::string& file) {
    if (Present(key, file)) {
        field = ReadSetting(Row(key), file).number;
    }
}

void ReadText(SettingKey key, std::string& field, const std::string& file) {
    if (Present(key, file)) {
        field = ReadSetting(Row(key), file).text;
    }
}

}  // namespace

void ReadServerFileSettings(UpsServerSettings& s, const std::string& file) {
    ReadText(SettingKey::kNetListen, s.listenAddress, file);
    ReadFlag(SettingKey::kNetAnonymous, s.allowAnonymousRead, file);
    ReadFlag(SettingKey::kNetInstCmd, s.allowCommands, file);
    ReadCount(SettingKey::kNetMaxClients, s.maxClients, file);
    ReadCount(SettingKey::kNetMaxPerAddress, s.maxWaitingPerAddress, file);
    int failSeconds = s.failDelayMs / 1000;
    ReadCount(SettingKey::kNetFailDelay, failSeconds, file);
    s.failDelayMs = failSeconds * 1000;
    int failMaxSeconds = s.failDelayMaxMs / 1000;
    ReadCount(SettingKey::kNetFailDelayMax, failMaxSeconds, file);
    s.failDelayMaxMs = failMaxSeconds * 1000;
    ReadCount(SettingKey::kNetBlockAfter, s.blockAfter, file);
    int blockMinutes = s.blockMs / 60000;
    ReadCount(SettingKey::kNetBlockTime, blockMinutes, file);
    s.blockMs = blockMinutes * 60000;
    int loginSeconds = s.loginTimeoutMs / 1000;
    ReadCount(SettingKey::kNetLoginTimeout, loginSeconds, file);
    // A login may not take longer than a logged-in client may stay silent.
    if (loginSeconds * 1000 <= s.idleMs) {
        s.loginTimeoutMs = loginSeconds * 1000;
    }
    std::string name;
    ReadText(SettingKey::kNetUpsName, name, file);
    if (!name.empty()) {
        s.upsName = name;
    }
    ReadText(SettingKey::kNetCertFile, s.certFile, file);
    ReadText(SettingKey::kNetKeyFile, s.keyFile, file);
    ReadServerAccounts(s, file);
}

void ReadServerAccounts(UpsServerSettings& s, const std::string& file) {
    std::string users;
    ReadText(SettingKey::kNetUsersFile, users, file);
    if (users.empty()) {
        const std::size_t slash = file.rfind('/');
        users = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) +
                kServerAccountsFileName;
    }
    std::string error;
    if (!ReadNutAccounts(users, s.accounts, error)) {
        // The shared access code, if any, still serves.
        InitWatch("GwComm.dll", kWatchError);
        Watch("UPS server: accounts not used: %s\n", error.c_str());
    }
}

void ReadRemoteFileSettings(RemoteSettings& s, const std::string& file) {
    ReadText(SettingKey::kNetUpsName, s.upsName, file);
    ReadText(SettingKey::kNetUserName, s.username, file);
    ReadFlag(SettingKey::kNetRemoteTls, s.tls, file);
    ReadText(SettingKey::kNetRemoteCaFile, s.caFile, file);
    ReadText(SettingKey::kNetRemoteCertName, s.certName, file);
    if (s.username.empty()) {
        s.username = RemoteSettings().username;
    }
}

std::string ReadSearchBroadcast(const std::string& file) {
    std::string address = ReadSetting(Row(SettingKey::kNetBroadcast), file).text;
    return address.empty() ? Row(SettingKey::kNetBroadcast).readDefault : address;
}

UpsServerSettings ServerSettingsFor(int netPort, const std::string& accessCode,
                                    const std::string& file) {
    UpsServerSettings s;
    s.port = netPort;
    s.password = accessCode;
    ReadServerFileSettings(s, file);
    return s;
}
