// The warning engine's watch-log lines, all under the module name
// "GWWARN.dll".
#pragma once

#include <string>
#include <string_view>

#include "contracts/export.h"
#include "ovapi/watch.h"

inline constexpr const char* kGwWarnModule = "GWWARN.dll";

// One message at level; skipped without formatting when the module's
// threshold drops it.
void GwWarnLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A value from outside (a receiver's number or address) as it may appear in
// a line: every byte outside printable ASCII, and the backslash, as \xNN, so
// that a crafted value can neither break the line nor forge another.
AW_EXPORT std::string LoggedValue(std::string_view value);

// The error block naming a missing object (for example "m_pOvDB").
#define GWWARN_MISSING(name) WatchErrorBlock(kGwWarnModule, __FILE__, __LINE__, name)
