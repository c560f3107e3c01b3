// The fixed-field text rule of fixedtext.h.
#include "gwwarn/fixedtext.h"

#include <cstring>

#include "ovapi/utf8cut.h"

std::size_t FixedTextLength(std::string_view text, std::size_t size) {
    return size == 0 ? 0 : Utf8CutLength(text, size - 1);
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
