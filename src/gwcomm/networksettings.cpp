// Reading the [NETWORK] keys.
#include "gwcomm/networksettings.h"

#include "ovapi/profile.h"

namespace {

constexpr const char* kDefaultBroadcast = "255.255.255.255";

bool Flag(const char* key, bool current, const std::string& file) {
    return OvGetProfileInt(kNetworkSection, key, current ? 1 : 0, file.c_str()) == 1;
}

}  // namespace

void ReadServerFileSettings(UpsServerSettings& s, const std::string& file) {
    s.listenAddress = OvProfileValue(kNetworkSection, kNetKeyListen, s.listenAddress, file);
    s.allowAnonymousRead = Flag(kNetKeyAnonymous, s.allowAnonymousRead, file);
    s.allowCommands = Flag(kNetKeyInstCmd, s.allowCommands, file);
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
