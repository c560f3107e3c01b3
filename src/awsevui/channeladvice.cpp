// The advice for a failed join.
#include "awsevui/channeladvice.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "awsevui/agentstrings.h"
#include "ovapi/sharedaccess.h"

ChannelAccess CurrentChannelAccess() {
    ChannelAccess access;
    access.privileged = geteuid() == 0;
    if (const passwd* pw = getpwuid(geteuid())) {
        access.userName = pw->pw_name;
    } else {
        access.userName = std::to_string(geteuid());
    }
    gid_t group = 0;
    access.groupExists = FindAccessGroup(&group);
    if (access.groupExists) {
        access.isMember = getegid() == group;
        int count = getgroups(0, nullptr);
        std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
        if (count > 0 && getgroups(count, groups.data()) == count) {
            for (gid_t g : groups) {
                access.isMember = access.isMember || g == group;
            }
        }
    }
    return access;
}

std::string ChannelFailureMessage(const ChannelAccess& access) {
    if (access.privileged) {
        return TranslatedAgentText(kStrAgentEngineFail);
    }
    if (!access.groupExists) {
        return FormatAgentText(kStrAgentNoChannelAccess, {AccessGroupName(), access.userName});
    }
    if (!access.isMember) {
        return FormatAgentText(kStrAgentNotInGroup,
                               {access.userName, AccessGroupName(), access.userName});
    }
    return TranslatedAgentText(kStrAgentEngineFail);
}
