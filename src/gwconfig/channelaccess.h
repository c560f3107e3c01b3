// Whether this account can reach the monitoring service's channel, and if
// not, the message that says why and how to fix it. The channel is open to
// its owner and to the group "ampwarden" only (mode 0660, or 0600 where
// the group does not exist), so a user outside the group sees nothing of
// the UPS and changes none of its settings.
//
// The console and the command-line tool give the same message, so that an
// admin meets one text for one problem.
#pragma once

#include <string>

#include "contracts/export.h"

// The translated message for an account that cannot use the channel
// (it exists and is closed to this account, or the service's group exists
// and this process is not in it); empty when nothing stands in the way.
AW_EXPORT std::string ChannelAccessProblem(const char* channel);
