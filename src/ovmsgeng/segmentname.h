// The name of a channel's shared-memory object: "/<AMPWARDEN_NAMESPACE>aw.
// <channel>", with each backslash of the channel name turned into a dot and
// every character other than letters, digits, '.', '_' and '-' into '_', so
// that "Global\\Ampwarden" becomes "/aw.Global.Ampwarden" and no name can
// reach outside /dev/shm. Names are cut at 250 characters.
#pragma once

#include <string>

#include "contracts/export.h"

AW_EXPORT std::string OvLMsgSegmentName(const char* channel);
