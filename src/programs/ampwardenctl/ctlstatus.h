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

#include "contracts/wintypes.h"
#include "gwconfig/settingssnapshot.h"

struct StatusFacts {
    CSettingsSnapshot stored;                // the channel's values
    std::map<UINT, std::string> eventNames;  // the catalogue's names
    std::time_t now = 0;
    int nowTimeOfDay = 0;  // seconds after local midnight
};

// One condition of the UPS: NUT's ups.status token and the words for it.
struct UpsCondition {
    const char* token;
    const char* words;
    bool operator==(const UpsCondition&) const = default;
};

// The conditions that hold, most important first; "comm lost" alone while
// the UPS does not answer, none before its first status.
std::vector<UpsCondition> UpsConditions(const CSettingsSnapshot& stored);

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
