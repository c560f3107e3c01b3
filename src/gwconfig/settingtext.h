// The check that a text the service will store in the settings file comes
// back as it was typed: within the bytes the service reads back for that
// item, and without a line break.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// fieldNameId names the field in the message (a string of the library).
AW_EXPORT bool CheckSettingText(UINT item, const std::string& text, UINT fieldNameId,
                                std::string* message);
