// Window titles as the closer keeps them: whatever bytes a client put into
// its name property become valid, single-line UTF-8, cut to a field size on
// a character boundary. Titles come from other programs and end up in the
// report, so nothing in them may break a line or a section header there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "contracts/export.h"

// How the bytes of a name property are encoded.
enum class TitleEncoding {
    kUtf8,    // UTF8_STRING (_NET_WM_NAME)
    kLatin1,  // STRING (WM_NAME of older clients)
};

// The title as valid UTF-8: invalid or overlong sequences and surrogates
// become U+FFFD, control characters (line breaks, tabs, NUL) a blank; blanks
// at either end are dropped.
AW_EXPORT std::string TitleText(std::string_view bytes, TitleEncoding encoding);

// The longest prefix of text that fits in maxBytes and does not end inside a
// UTF-8 sequence.
AW_EXPORT std::string CutUtf8(std::string_view text, std::size_t maxBytes);
