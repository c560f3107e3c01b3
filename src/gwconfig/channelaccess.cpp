// Telling why the channel is out of reach.
#include "gwconfig/channelaccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "ovapi/numbertext.h"
#include "ovapi/sharedaccess.h"
#include "ovmsgeng/segmentname.h"
#include "ovtranslate/translate.h"

namespace {

constexpr const char* kNotInGroup =
    "Ampwarden cannot reach the monitoring service: only members of the group \"%s\" may read "
    "the UPS's state and change its settings, and the account \"%s\" is not one of them (or "
    "was added after it logged in).\n\nAsk an administrator to run\n    sudo usermod -aG %s "
    "%s\nthen log out and in again.";
constexpr const char* kNoGroup =
    "Ampwarden cannot reach the monitoring service: it runs under another account, and this "
    "computer has no group \"%s\" through which others may reach it.\n\nAsk an administrator "
    "to run\n    sudo groupadd --system %s\n    sudo usermod -aG %s %s\nand to restart the "
    "service, then log out and in again.";
constexpr const char* kChannelRefused =
    "Ampwarden cannot reach the monitoring service: its channel belongs to another account "
    "and is closed to this one.";

std::string UserName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(geteuid());
}

// Whether this process holds the group now (a member added since the login
// does not, until the next login).
bool InGroup(gid_t gid) {
    if (getegid() == gid) {
        return true;
    }
    int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? static_cast<std::size_t>(n) : 0);
    n = getgroups(static_cast<int>(groups.size()), groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

std::string Format(const char* text, const std::string& group, const std::string& user) {
    const char* g = group.c_str();
    const char* u = user.c_str();
    return text == kNotInGroup ? CFormatString(GetTranslateText(text), g, u, g, u)
                               : CFormatString(GetTranslateText(text), g, g, g, u);
}

}  // namespace

std::string ChannelAccessProblem(const char* channel) {
    if (geteuid() == 0) {
        return "";
    }
    gid_t gid = 0;
    const bool groupExists = FindAccessGroup(&gid);
    const std::string group = AccessGroupName();
    const std::string path = SharedMemoryPath(OvLMsgSegmentName(channel));
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (access(path.c_str(), R_OK | W_OK) == 0) {
            return "";
        }
        if (groupExists && st.st_gid == gid) {
            return Format(kNotInGroup, group, UserName());
        }
        if (!groupExists) {
            return Format(kNoGroup, group, UserName());
        }
        return GetTranslateText(kChannelRefused);
    }
    // No channel yet: the service that makes it will open it to its group only.
    if (groupExists && !InGroup(gid)) {
        return Format(kNotInGroup, group, UserName());
    }
    return "";
}
