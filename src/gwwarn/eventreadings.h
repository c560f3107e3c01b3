// The readings that matter when an event begins, as a warning or the journal
// names them: battery charge, the runtime, input voltage and load (each only
// when the UPS gives it), in that order, the most important first: "battery
// 90 %, runtime 12 min, input 0.0 V, load 23 %".
#pragma once

#include <string>

#include "contracts/export.h"

class COvfDataGroup;

AW_EXPORT std::string EventReadings(const COvfDataGroup& stored);

// Whether the event is one that ends a condition (1073-1083).
AW_EXPORT bool IsClearingEvent(int event);
