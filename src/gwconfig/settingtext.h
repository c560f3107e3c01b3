// What a page accepts for a setting is what the service reads back: a text
// within the bytes of its row in the settings table and without a line
// break, a number within its row's range.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// fieldNameId names the field in the message (a string of the library).
AW_EXPORT bool CheckSettingText(UINT item, const std::string& text, UINT fieldNameId,
                                std::string* message);

// The same, and the form of the item's row: a path absolute (or empty), a
// word without blanks.
AW_EXPORT bool CheckSettingForm(UINT item, const std::string& text, UINT fieldNameId,
                                std::string* message);

// The lowest and highest value that the settings table allows for the key
// the item carries; the whole int range for an item without a row.
struct SettingLimits {
    int lowest;
    int highest;
};
AW_EXPORT SettingLimits SettingLimitsOf(UINT item);
