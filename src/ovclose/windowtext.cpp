// Title decoding.
#include "ovclose/windowtext.h"

#include "ovapi/utf8cut.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 character at bytes[*pos]; an invalid sequence yields
// U+FFFD and consumes one byte, so decoding always moves on.
char32_t NextUtf8(std::string_view bytes, std::size_t* pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(*pos);
    int length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++*pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        least = 0x10000;
    } else {
        ++*pos;
        return kReplacement;
    }
    if (*pos + length > bytes.size()) {
        ++*pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        unsigned char next = byte(*pos + i);
        if ((next & 0xC0) != 0x80) {
            ++*pos;
            return kReplacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++*pos;
        return kReplacement;
    }
    *pos += length;
    return c;
}

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string TitleText(std::string_view bytes, TitleEncoding encoding) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t c = encoding == TitleEncoding::kUtf8 ? NextUtf8(bytes, &pos)
                                                      : static_cast<unsigned char>(bytes[pos++]);
        AppendUtf8(out, IsControl(c) ? U' ' : c);
    }
    std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    std::size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, Utf8CutLength(text, maxBytes)));
}
