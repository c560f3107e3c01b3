// What a settings value may be: the spans of a row's range and the forms of
// its strings. Written as constexpr functions, so that the build checks every
// row's default against its own range and form, and the readers check every
// value of the file by the very same rules.
#pragma once

#include <climits>
#include <cstddef>
#include <string_view>

#include "ovapi/settingstable.h"
#include "ovapi/text.h"

namespace settingrange {

struct Span {
    long long low = 0;
    long long high = 0;
};

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads an optionally signed decimal integer at text[pos], moving pos past
// it; false when there is none or it does not fit a long long.
constexpr bool ReadInteger(std::string_view text, std::size_t& pos, long long& value) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t first = pos;
    long long n = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        const int digit = text[pos] - '0';
        if (n > (LLONG_MAX - digit) / 10) {
            return false;
        }
        n = n * 10 + digit;
        ++pos;
    }
    if (pos == first) {
        return false;
    }
    value = negative ? -n : n;
    return true;
}

// Calls visit(span) for every span of a range text ("1..255,300,301");
// false when the text is malformed or a span runs backwards.
template <class Visit>
constexpr bool ForEachSpan(std::string_view range, Visit visit) {
    std::size_t pos = 0;
    if (range.empty()) {
        return false;
    }
    for (;;) {
        Span span;
        if (!ReadInteger(range, pos, span.low)) {
            return false;
        }
        span.high = span.low;
        if (range.substr(pos, 2) == "..") {
            pos += 2;
            if (!ReadInteger(range, pos, span.high) || span.high < span.low) {
                return false;
            }
        }
        visit(span);
        if (pos == range.size()) {
            return true;
        }
        if (range[pos] != ',') {
            return false;
        }
        ++pos;
    }
}

constexpr bool RangeHolds(std::string_view range, long long value) {
    bool holds = false;
    const bool wellFormed = ForEachSpan(range, [&](const Span& span) {
        holds = holds || (value >= span.low && value <= span.high);
    });
    return wellFormed && holds;
}

// The lowest and highest value of a range (its first and last bounds when
// the spans are in order).
constexpr Span RangeBounds(std::string_view range) {
    Span bounds{LLONG_MAX, LLONG_MIN};
    ForEachSpan(range, [&](const Span& span) {
        bounds.low = span.low < bounds.low ? span.low : bounds.low;
        bounds.high = span.high > bounds.high ? span.high : bounds.high;
    });
    return bounds;
}

// Whether word is one of the "|"-separated choices, without regard to case.
constexpr bool ChoiceHolds(std::string_view choices, std::string_view word) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = choices.find('|', start);
        const std::string_view choice = choices.substr(
            start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (ovtext::SameName(choice, word)) {
            return true;
        }
        if (bar == std::string_view::npos) {
            return false;
        }
        start = bar + 1;
    }
}

// Whether a string value has the row's form (its length is checked apart).
constexpr bool FormHolds(SettingForm form, std::string_view choices, std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            return false;
        }
    }
    switch (form) {
        case SettingForm::kText:
            return true;
        case SettingForm::kWord:
            return text.find(' ') == std::string_view::npos;
        case SettingForm::kName:
            for (char c : text) {
                const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) ||
                                c == '_' || c == '-' || c == '.';
                if (!ok) {
                    return false;
                }
            }
            return true;
        case SettingForm::kFileName:
            return text.find('/') == std::string_view::npos && text != "." && text != "..";
        case SettingForm::kPath:
            return text.empty() || text.front() == '/';
        case SettingForm::kChoice:
            return ChoiceHolds(choices, text);
    }
    return false;
}

// The text a row falls back to: its written default, else its read default,
// else what a missing key reads as (0 or empty).
constexpr std::string_view FallbackText(const SettingRow& row) {
    if (row.defaultText != nullptr) {
        return row.defaultText;
    }
    if (row.readDefault != nullptr) {
        return row.readDefault;
    }
    return row.type == SettingType::kString ? "" : "0";
}

}  // namespace settingrange
