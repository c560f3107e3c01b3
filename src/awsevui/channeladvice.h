// What to tell a user whose agent cannot join the channel: the channel
// belongs to the group "ampwarden" (when it exists), so a user outside it
// must be added, and must log in again for the membership to count.
#pragma once

#include <string>

#include "contracts/export.h"

struct ChannelAccess {
    bool groupExists = false;
    bool isMember = false;    // in the group now (this process's groups)
    bool privileged = false;  // root reaches every channel: no group advice
    std::string userName;
};

// This process's account and groups.
AW_EXPORT ChannelAccess CurrentChannelAccess();

// The message for a failed join: the group advice when the user is outside
// the group (or the group is missing); the plain engine failure otherwise.
AW_EXPORT std::string ChannelFailureMessage(const ChannelAccess& access);
