// Reading the [NETWORK] keys.
#include "gwcomm/networksettings.h"

#include "ovapi/profile.h"

namespace {

constexpr const char* kDefaultBroadcast = "255.255.255.255";
constexpr int kMostClients = 65536;

bool Flag(const char* key, bool current, const std::string& file) {
    return OvGetProfileInt(kNetworkSection, key, current ? 1 : 0, file.c_str()) == 1;
}

// A positive number of at most `most`, else the current value.
int Count(const char* key, int current, int most, const std::string& file) {
    const int v = OvGetProfileInt(kNetworkSection, key, current, file.c_str());
    return v >= 1 && v <= most ? v : current;
}

// A name that every client can write in a request unquoted.
bool UpsNameOk(const std::string& name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (char ch : name) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                        (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' || ch == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

void ReadServerFileSettings(UpsServerSettings& s, const std::string& file) {
    s.listenAddress = OvProfileValue(kNetworkSection, kNetKeyListen, s.listenAddress, file);
    s.allowAnonymousRead = Flag(kNetKeyAnonymous, s.allowAnonymousRead, file);
    s.allowCommands = Flag(kNetKeyInstCmd, s.allowCommands, file);
    s.maxClients = Count(kNetKeyMaxClients, s.maxClients, kMostClients, file);
    s.maxWaitingPerAddress =
        Count(kNetKeyMaxPerAddress, s.maxWaitingPerAddress, kMostClients, file);
    s.loginTimeoutMs =
        Count(kNetKeyLoginTimeout, s.loginTimeoutMs / 1000, s.idleMs / 1000, file) * 1000;
    const std::string name = OvProfileValue(kNetworkSection, kNetKeyUpsName, s.upsName, file);
    if (UpsNameOk(name)) {
        s.upsName = name;
    }
}

void ReadRemoteFileSettings(RemoteSettings& s, const std::string& file) {
    s.upsName = OvProfileValue(kNetworkSection, kNetKeyUpsName, s.upsName, file);
    s.username = OvProfileValue(kNetworkSection, kNetKeyUserName, s.username, file);
    if (s.username.empty()) {
        s.username = RemoteSettings().username;
    }
}

std::string ReadSearchBroadcast(const std::string& file) {
    return OvProfileValue(kNetworkSection, kNetKeyBroadcast, kDefaultBroadcast, file);
}

UpsServerSettings ServerSettingsFor(int netPort, const std::string& accessCode,
                                    const std::string& file) {
    UpsServerSettings s;
    s.port = netPort;
    s.password = accessCode;
    ReadServerFileSettings(s, file);
    return s;
}
