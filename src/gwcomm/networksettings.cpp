// Reading the [NETWORK] keys.
#include "gwcomm/networksettings.h"

#include "ovapi/profile.h"

namespace {

constexpr const char* kSection = "NETWORK";

}  // namespace

void ReadServerFileSettings(UpsServerSettings& s, const std::string& file) {
    s.listenAddress = OvProfileValue(kSection, "listen", s.listenAddress, file);
    s.allowAnonymousRead =
        OvGetProfileInt(kSection, "anonymous", s.allowAnonymousRead ? 1 : 0, file.c_str()) == 1;
    s.allowCommands =
        OvGetProfileInt(kSection, "instcmd", s.allowCommands ? 1 : 0, file.c_str()) == 1;
}

void ReadRemoteFileSettings(RemoteSettings& s, const std::string& file) {
    s.upsName = OvProfileValue(kSection, "upsname", s.upsName, file);
    s.username = OvProfileValue(kSection, "username", s.username, file);
    if (s.username.empty()) {
        s.username = RemoteSettings().username;
    }
}

std::string ReadSearchBroadcast(const std::string& file) {
    return OvProfileValue(kSection, "broadcast", "255.255.255.255", file);
}
