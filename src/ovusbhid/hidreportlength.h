// The output report length of a HID device, from its report descriptor (the
// bytes the device sends about itself), as the system reports it: the
// longest output report in bytes plus the report id byte.
#pragma once

#include <cstddef>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// 0 when the descriptor declares no output report or is malformed (an item
// running past the end, a push/pop stack deeper than 16 or popped empty).
AW_EXPORT int HidOutputReportLength(const BYTE* descriptor, std::size_t length);
