// The "C" locale is made once and kept: the conversions switch the calling
// thread to it for the one call (uselocale is per thread, so other threads
// keep their locale), or pass it to the _l form of the function.
#include "ovapi/numbertext.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Switches this thread to the "C" locale for the life of the object.
class CLocaleScope {
public:
    CLocaleScope() : m_previous(CLocale() != nullptr ? uselocale(CLocale()) : nullptr) {}
    ~CLocaleScope() {
        if (m_previous != nullptr) {
            uselocale(m_previous);
        }
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

}  // namespace

double CTextToDouble(const char* text, const char** end) {
    if (text == nullptr) {
        if (end != nullptr) {
            *end = text;
        }
        return 0;
    }
    char* stop = nullptr;
    double value = 0;
    if (CLocale() != nullptr) {
        value = strtod_l(text, &stop, CLocale());
    } else {
        CLocaleScope scope;
        value = std::strtod(text, &stop);
    }
    if (end != nullptr) {
        *end = stop;
    }
    return value;
}

int CFormatV(char* buffer, std::size_t size, const char* format, va_list args) {
    CLocaleScope scope;
    return std::vsnprintf(buffer, size, format, args);
}

int CFormat(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = CFormatV(buffer, size, format, args);
    va_end(args);
    return n;
}

std::string CFormatString(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = CFormatV(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        CFormatV(out.data(), out.size(), format, again);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return out;
}

std::string FixedText(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "0";
    }
    char text[400];  // the largest double in fixed notation with room for decimals
    if (decimals < 0) {
        decimals = 0;
    } else if (decimals > 40) {
        decimals = 40;
    }
    auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        return "0";
    }
    return std::string(text, end);
}
