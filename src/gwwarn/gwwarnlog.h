// The warning engine's watch-log lines, all under the module name
// "GWWARN.dll".
#pragma once

#include "ovapi/loggedvalue.h"
#include "ovapi/watch.h"

// Each line is one WatchLine(kGwWarnModule, level, format, ...).
inline constexpr const char* kGwWarnModule = "GWWARN.dll";

// Values from outside go into a line through LoggedValue (ovapi/loggedvalue.h).

// The error block naming a missing object (for example "m_pOvDB").
#define GWWARN_MISSING(name) WatchErrorBlock(kGwWarnModule, __FILE__, __LINE__, name)
