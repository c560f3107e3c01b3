// The conditions of the UPS that hold, from the status items the channel
// keeps, as NUT's ups.status tokens and in words: what "AwService status"
// and "ampwardenctl status" both say of the UPS.
#pragma once

#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"

struct UpsCondition {
    const char* token;  // "OL", "OB", "LB", ...
    const char* words;  // "on line", "on battery", "low battery", ...
    bool operator==(const UpsCondition&) const = default;
};

// Most important first; "comm lost" alone while the UPS does not answer,
// none before its first status.
AW_EXPORT std::vector<UpsCondition> UpsConditions(const COvfDataGroup& stored);
