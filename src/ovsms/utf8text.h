// UTF-8 text as the UCS2 message of the GSM modem wants it.
#pragma once

#include <string>
#include <string_view>

#include "contracts/export.h"

// The UTF-16 units of text (characters beyond the BMP as surrogate pairs);
// a byte that does not start a valid sequence becomes U+FFFD.
AW_EXPORT std::u16string Utf8ToUtf16(std::string_view text);
