// The entry reader works on code units (bytes, or UTF-16 units), so one state
// machine serves both encodings; conversion to UTF-8 happens per finished
// entry.
#include "ovtranslate/langfilereader.h"

#include <string_view>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 units to UTF-8; a character UTF-8 cannot carry (an unpaired
// surrogate) ends the text, as an unrepresentable character does.
std::string Utf16ToUtf8(const std::u16string& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            } else {
                break;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            break;
        }
        AppendUtf8(&out, c);
    }
    return out;
}

// A translation of an 8-bit file: UTF-8 decoded and encoded again, so that
// only well-formed UTF-8 reaches the programs. Malformed, overlong or
// surrogate sequences become U+FFFD, one per offending byte run.
std::string CleanUtf8(const std::string& in) {
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2;
            c = b & 0x1F;
            minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            c = b & 0x0F;
            minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            c = b & 0x07;
            minimum = 0x10000;
        }
        bool ok = length > 0 && i + length <= in.size();
        for (size_t k = 1; ok && k < length; ++k) {
            unsigned char cont = static_cast<unsigned char>(in[i + k]);
            if ((cont & 0xC0) != 0x80) {
                ok = false;
            } else {
                c = (c << 6) | (cont & 0x3F);
            }
        }
        if (ok && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
            ok = false;
        }
        if (!ok) {
            AppendUtf8(&out, kReplacement);
            ++i;
            continue;
        }
        AppendUtf8(&out, c);
        i += length;
    }
    return out;
}

// "\|" -> "|".
template <typename Str>
Str Unescape(const Str& in) {
    Str out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] == '|') {
            continue;
        }
        out.push_back(in[i]);
    }
    return out;
}

enum class State { kSeekKey, kInKey, kSeekValue, kInValue };

// Runs the entry state machine over units and calls done(key, value) for each
// complete entry (escapes still in place).
template <typename Unit, typename Done>
void ReadEntries(const Unit* units, size_t count, Done done) {
    using Str = std::basic_string<Unit>;
    State state = State::kSeekKey;
    Str key;
    Str value;
    Unit previous = 0;
    for (size_t i = 0; i < count; ++i) {
        Unit u = units[i];
        bool bar = u == static_cast<Unit>('|') && previous != static_cast<Unit>('\\');
        previous = u;
        switch (state) {
            case State::kSeekKey:
                if (bar) {
                    key.clear();
                    state = State::kInKey;
                }
                break;
            case State::kInKey:
                if (bar) {
                    state = State::kSeekValue;
                } else {
                    key.push_back(u);
                }
                break;
            case State::kSeekValue:
                if (bar) {
                    value.clear();
                    state = State::kInValue;
                }
                break;
            case State::kInValue:
                if (bar) {
                    done(key, value);
                    state = State::kSeekKey;
                } else {
                    value.push_back(u);
                }
                break;
        }
    }
}

}  // namespace

size_t CLangFileReader::Parse(const char* data, size_t size, std::vector<Entry>* entries) {
    if (data == nullptr || entries == nullptr) {
        return 0;
    }
    size_t before = entries->size();
    auto add = [&](std::string key, std::string value) {
        if (!key.empty()) {
            entries->emplace_back(std::move(key), std::move(value));
        }
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::u16string units;
        units.reserve((size - 2) / 2);
        for (size_t i = 2; i + 1 < size; i += 2) {
            units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
        ReadEntries(units.data(), units.size(),
                    [&](const std::u16string& key, const std::u16string& value) {
                        add(Utf16ToUtf8(Unescape(key)), Utf16ToUtf8(Unescape(value)));
                    });
    } else {
        ReadEntries(data, size, [&](const std::string& key, const std::string& value) {
            add(Unescape(key), CleanUtf8(Unescape(value)));
        });
    }
    return entries->size() - before;
}
