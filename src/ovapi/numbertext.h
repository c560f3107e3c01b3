// Numbers as text the same way in every locale. Settings files, SQL, the
// channel's text items and the UPS protocols all write '.' as the decimal
// point; a program whose locale writes ',' (Qt applies the user's locale
// from the environment) must neither write nor misread them.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "contracts/export.h"

// The number at the start of text, read as strtod reads it in the "C"
// locale: leading blanks, a sign, digits with '.', an exponent, also
// hexadecimal, "inf" and "nan". *end (when given) is set past the number, or
// to text when there is none (the result is then 0). A value out of range
// gives +-HUGE_VAL or 0 with errno ERANGE, as strtod does. A null text reads
// as no number.
AW_EXPORT double CTextToDouble(const char* text, const char** end = nullptr);

// snprintf / vsnprintf with the "C" locale's numbers, whatever the locale of
// the process or thread. Same results as snprintf.
AW_EXPORT int CFormat(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
AW_EXPORT int CFormatV(char* buffer, std::size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
// The same into a string of any length (empty on a format error).
AW_EXPORT std::string CFormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// value with exactly decimals digits after '.' ("13.80" for 13.8 and 2), as
// SQL and protocol text want it; a value that is not finite gives "0".
AW_EXPORT std::string FixedText(double value, int decimals);
