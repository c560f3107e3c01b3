// NutSnapshot: what the network UPS server serves at one moment. It is built
// once per change, so that a thousand clients polling LIST VAR do not each
// format the variables again, and it is shared read-only between requests.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contracts/export.h"

// One variable as served: name, value.
using NutVariable = std::pair<std::string, std::string>;

struct AW_EXPORT NutSnapshot {
    std::vector<NutVariable> variables;
    bool hasData = false;    // false: no status has come from the UPS yet
    bool connected = false;  // false: the UPS does not answer (stale data)
    std::string status;      // ups.status as served; empty when there is none
    std::string listVar;     // the whole LIST VAR reply under the served name

    // The variable of that name, or nullptr.
    const NutVariable* Find(std::string_view name) const;
};

// The snapshot of these variables. forcedShutdown adds FSD to ups.status
// (and serves ups.status "FSD" when the variables have none); upsName is the
// name that listVar carries.
AW_EXPORT std::shared_ptr<const NutSnapshot> BuildNutSnapshot(std::vector<NutVariable> variables,
                                                              bool hasData, bool connected,
                                                              bool forcedShutdown,
                                                              const std::string& upsName);

// The LIST VAR reply of a snapshot under a UPS name, as a client spelled it.
AW_EXPORT std::string FormatNutListVar(const NutSnapshot& snapshot, const std::string& upsName);
