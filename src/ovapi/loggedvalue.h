// Values from outside (a receiver's number or address, a server's name, a
// peer's error text) as they may appear in a watch-log line.
#pragma once

#include <string>
#include <string_view>

#include "contracts/export.h"

// value with every byte outside printable ASCII, and the backslash, written
// as \xNN, so that a crafted value can neither break the line nor forge
// another.
AW_EXPORT std::string LoggedValue(std::string_view value);
