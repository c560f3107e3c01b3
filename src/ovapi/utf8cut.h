// Cutting texts to a size. The system's 8-bit code page is UTF-8, so a text
// cut to a field or message size is cut between characters, never inside a
// sequence: a reader would otherwise see a broken character at its end.
#pragma once

#include <cstddef>
#include <string_view>

#include "contracts/export.h"

// The length of the longest prefix of text that is at most limit bytes and
// does not end inside a UTF-8 sequence. Bytes that are no UTF-8 (a run of
// more than three continuation bytes) are cut where the limit falls, rather
// than losing the whole text.
AW_EXPORT std::size_t Utf8CutLength(std::string_view text, std::size_t limit);
