// The events of the sound and telephone pages, one row each: the text shown
// in the list and the items that hold the event's sound file and voice
// file. A UPS that reports through contact signals (type 1) knows only the
// mains and the battery, so it has the first four rows; a UPS that reports
// measurements has all eighteen.
#pragma once

#include <span>

#include "contracts/export.h"
#include "contracts/wintypes.h"

struct WarnEventRow {
    UINT textId;     // the list's "Warning Infomation"
    UINT soundItem;  // the sound file (string)
    UINT voiceItem;  // the voice file (string)
};

// The rows the pages show for the UPS type, in list order.
AW_EXPORT std::span<const WarnEventRow> WarnEventRows(int upsType);
