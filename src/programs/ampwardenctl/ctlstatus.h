// What "ampwardenctl status" says: the link and the UPS's state, every live
// value the UPS gives, the countdown that runs now with its owner and the
// time left, from the values the channel keeps. Readable as a table, and as
// one JSON object for scripts (keys as in the table below; a value the UPS
// does not give is left out, never given as 0).
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "awservice/upsconditions.h"
#include "contracts/wintypes.h"
#include "gwconfig/settingssnapshot.h"

struct StatusFacts {
    CSettingsSnapshot stored;                // the channel's values
    std::map<UINT, std::string> eventNames;  // the catalogue's names
    std::time_t now = 0;
    int nowTimeOfDay = 0;  // seconds after local midnight
    // How long ago the UPS last answered, as watched for a moment (the
    // module counts its readings); nullopt when none came meanwhile, and
    // not watched at all (watchedSeconds 0) while the UPS is not connected.
    std::optional<double> lastReadingAgo;
    int watchedSeconds = 0;
};

struct StatusCrisis {
    UINT event = 0;
    std::string name;
    std::optional<int> secondsLeft;  // nullopt once it has run out
    std::string shutdownAt;          // local "HH:MM:SS"
};

// The countdown that runs now; nullopt when none runs.
std::optional<StatusCrisis> CurrentCrisis(const StatusFacts& facts);

std::string StatusText(const StatusFacts& facts);
std::string StatusJson(const StatusFacts& facts);
