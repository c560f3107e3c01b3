// Texts in fixed-size, zero-filled fields of the warning requests: a text is
// cut to the field size less one, never inside a UTF-8 sequence (the system's
// 8-bit code page is UTF-8), and ends with a zero byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// Zero-fills field[0, size) and copies at most size - 1 bytes of text into
// it, backing a cut off to the start of the character it would split.
AW_EXPORT void PutFixedText(BYTE* field, std::size_t size, std::string_view text);

// The text of a field: its bytes up to the first zero, at most size.
AW_EXPORT std::string GetFixedText(const BYTE* field, std::size_t size);

// How many bytes of text fit a field of size bytes by the rule above.
AW_EXPORT std::size_t FixedTextLength(std::string_view text, std::size_t size);
