// Cutting UTF-8 texts between characters.
#include "ovapi/utf8cut.h"

std::size_t Utf8CutLength(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t n = limit;
    // The byte after the cut is a continuation byte (10xxxxxx) when the cut
    // splits a character: back off to that character's first byte. A
    // character has at most three of them.
    for (int backed = 0;
         backed < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++backed) {
        --n;
    }
    return n;
}
