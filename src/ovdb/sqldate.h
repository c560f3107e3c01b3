// Dates as the database stores and the Jet statements write them. Stored
// values are local time as "YYYY-MM-DD HH:MM:SS" text; statements may write
// unpadded or blank-padded fields ("2026-1-5 0:0:0", "2026- 1- 5  9: 5: 0"),
// and Jet also reads "M/D/YYYY". These helpers turn any of those into one
// calendar value and back.
#pragma once

#include <string>
#include <string_view>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// Parses a date with an optional time ("Y-M-D", "Y/M/D" or "M/D/Y", then
// "H:M" or "H:M:S", an optional fraction of a second, blanks around every
// field, "T" or blanks between date and time). A two-digit year means
// 1930-2029 as in Jet. Fills *out (day of week included) and returns true;
// returns false and leaves *out untouched when the text is not a valid date.
AW_EXPORT bool ParseSqlDate(std::string_view text, SYSTEMTIME* out);

// "YYYY-MM-DD HH:MM:SS".
AW_EXPORT std::string FormatSqlDate(const SYSTEMTIME& time);

// A SYSTEMTIME of the given fields with its day of week filled in.
AW_EXPORT SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour = 0, int minute = 0,
                                    int second = 0);

// An automation date (days since 1899-12-30, the fraction is the time of
// day) as a SYSTEMTIME, rounded to the second. False when out of range.
AW_EXPORT bool AutomationDateToSystemTime(double date, SYSTEMTIME* out);
