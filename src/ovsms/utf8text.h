// UTF-8 helpers for texts cut to a field or a message size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "contracts/export.h"

// The length of the longest prefix of text that is at most limit bytes and
// does not end inside a UTF-8 sequence.
AW_EXPORT std::size_t Utf8CutLength(std::string_view text, std::size_t limit);

// The UTF-16 units of text (characters beyond the BMP as surrogate pairs);
// a byte that does not start a valid sequence becomes U+FFFD.
AW_EXPORT std::u16string Utf8ToUtf16(std::string_view text);
