// Reading the [NETWORK] keys.
#include "gwcomm/networksettings.h"

#include "contracts/items.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"

namespace {

// The key's value when the file holds an allowed one; a missing key keeps
// what the caller has, a refused one (said in the watch log) its default.
// A key is named by its handle, or by its item where the dialogs set it.
const SettingRow& Row(SettingKey key) {
    return *FindSetting(key);
}
const SettingRow& Row(UINT item) {
    return *FindSetting(item);
}

bool Present(const SettingRow& row, const std::string& file) {
    const SettingReading reading = InspectSetting(row, file);
    return reading.present && !(reading.written.empty() && row.type != SettingType::kString);
}

template <typename Key>
void ReadFlag(Key key, bool& field, const std::string& file) {
    if (Present(Row(key), file)) {
        field = ReadSetting(Row(key), file).number == 1;
    }
}

template <typename Key>
void ReadCount(Key key, int& field, const std::string& file) {
    if (Present(Row(key), file)) {
        field = ReadSetting(Row(key), file).number;
    }
}

template <typename Key>
void ReadText(Key key, std::string& field, const std::string& file) {
    if (Present(Row(key), file)) {
        field = ReadSetting(Row(key), file).text;
    }
}

}  // namespace

void ReadServerFileSettings(UpsServerSettings& s, const std::string& file) {
    ReadText(kItemNetListen, s.listenAddress, file);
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
    ReadText(kItemNetCertFile, s.certFile, file);
    ReadText(kItemNetKeyFile, s.keyFile, file);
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
        WatchLine("GwComm.dll", kWatchError, "UPS server: accounts not used: %s\n", error.c_str());
    }
}

void ReadRemoteFileSettings(RemoteSettings& s, const std::string& file) {
    ReadText(SettingKey::kNetUpsName, s.upsName, file);
    ReadText(SettingKey::kNetUserName, s.username, file);
    ReadFlag(kItemNetRemoteTls, s.tls, file);
    ReadText(kItemNetRemoteCaFile, s.caFile, file);
    ReadText(kItemNetRemoteCertName, s.certName, file);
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
