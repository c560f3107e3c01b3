// Telling why the channel is out of reach.
#include "channelaccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "consolestrings.h"
#include "ovapi/numbertext.h"
#include "ovapi/sharedaccess.h"
#include "ovmsgeng/segmentname.h"

namespace {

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

std::string Format(UINT id, const std::string& group, const std::string& user) {
    const char* g = group.c_str();
    const char* u = user.c_str();
    return id == kStrNotInGroup ? CFormatString(TranslatedConsoleText(id), g, u, g, u)
                                : CFormatString(TranslatedConsoleText(id), g, g, g, u);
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
            return Format(kStrNotInGroup, group, UserName());
        }
        if (!groupExists) {
            return Format(kStrNoGroup, group, UserName());
        }
        return TranslatedConsoleText(kStrChannelRefused);
    }
    // No channel yet: the service that makes it will open it to its group only.
    if (groupExists && !InGroup(gid)) {
        return Format(kStrNotInGroup, group, UserName());
    }
    return "";
}
