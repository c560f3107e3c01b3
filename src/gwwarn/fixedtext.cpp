// The fixed-field text rule of fixedtext.h.
#include "gwwarn/fixedtext.h"

#include <cstring>

std::size_t FixedTextLength(std::string_view text, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    if (length < text.size()) {
        // The byte after the cut is a continuation byte (10xxxxxx) when the
        // cut splits a character: back off to that character's first byte.
        // A character has at most three continuation bytes; a longer run is
        // no UTF-8, and backing off further would lose the whole text.
        for (int backed = 0;
             backed < 3 && length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80;
             ++backed) {
            --length;
        }
    }
    return length;
}

void PutFixedText(BYTE* field, std::size_t size, std::string_view text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), FixedTextLength(text, size));
}

std::string GetFixedText(const BYTE* field, std::size_t size) {
    std::size_t length = 0;
    while (length < size && field[length] != 0) {
        ++length;
    }
    return std::string(reinterpret_cast<const char*>(field), length);
}
