// Small text helpers that several libraries share: blanks, trimming, and
// names compared without regard to the case of ASCII letters (section and
// key names, SQL names). A prefix is std::string_view::starts_with.
#pragma once

#include <string_view>

namespace ovtext {

// C's isspace in the "C" locale: space, tab, the line ends, vertical tab and
// form feed.
inline constexpr std::string_view kBlanks = " \t\r\n\v\f";
// The blanks within one line: space and tab.
inline constexpr std::string_view kLineBlanks = " \t";
// The blanks between the words of a statement: space, tab and the line ends.
inline constexpr std::string_view kWordBlanks = " \t\r\n";

constexpr bool IsBlank(char c, std::string_view blanks = kBlanks) {
    return blanks.find(c) != std::string_view::npos;
}

// s without the blanks at either end.
constexpr std::string_view Trim(std::string_view s, std::string_view blanks = kBlanks) {
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a and b are the same but for the case of ASCII letters.
constexpr bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace ovtext
