// Date parsing and formatting shared by the dialect translator and the
// getters of both backends.
#include "ovdb/sqldate.h"

#include <cmath>
#include <cstdio>

namespace {

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int* y, int* m, int* d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// 0 Sunday ... 6 Saturday, by Sakamoto's rule: the same days as counting
// from a known Thursday (1970-01-01) for the years 1 to 9999, in a few
// integer steps, as every date a reader of the history gets is made here.
int DayOfWeek(int y, int m, int d) {
    static const int kOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    y -= m < 3 ? 1 : 0;
    return ((y + y / 4 - y / 100 + y / 400 + kOffset[m - 1] + d) % 7 + 7) % 7;
}

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }
    // A run of 1-4 digits after optional blanks; *digits gets its length.
    bool Number(int* value, int* digits = nullptr) {
        SkipBlanks();
        int n = 0;
        int v = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && n < 5) {
            v = v * 10 + (text_[pos_] - '0');
            ++pos_;
            ++n;
        }
        if (n == 0 || n > 4) {
            return false;
        }
        *value = v;
        if (digits != nullptr) {
            *digits = n;
        }
        return true;
    }
    bool Char(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Peek(char c) {
        SkipBlanks();
        return pos_ < text_.size() && text_[pos_] == c;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ >= text_.size();
    }
    void Skip() { ++pos_; }
    bool DigitHere() const {
        return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The digits of text[at, at + n) as a number; false when one is no digit.
bool Digits(std::string_view text, std::size_t at, std::size_t n, int* value) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return true;
}

// The form the dates are stored in, "YYYY-MM-DD HH:MM:SS", read without the
// general parser: a reader of the history takes a month of samples at once.
bool StoredForm(std::string_view t, int* year, int* month, int* day, int* hour, int* minute,
                int* second) {
    return t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' &&
           t[16] == ':' && Digits(t, 0, 4, year) && Digits(t, 5, 2, month) &&
           Digits(t, 8, 2, day) && Digits(t, 11, 2, hour) && Digits(t, 14, 2, minute) &&
           Digits(t, 17, 2, second);
}

// Every form but the stored one, into the fields (not yet checked).
bool ParseOtherForms(std::string_view text, int* yearOut, int* monthOut, int* dayOut, int* hourOut,
                     int* minuteOut, int* secondOut) {
    Cursor c(text);
    int a = 0;
    int b = 0;
    int d = 0;
    int aDigits = 0;
    int dDigits = 0;
    if (!c.Number(&a, &aDigits)) {
        return false;
    }
    char sep = c.Char('-') ? '-' : (c.Char('/') ? '/' : '\0');
    if (sep == '\0' || !c.Number(&b) || !c.Char(sep) || !c.Number(&d, &dDigits)) {
        return false;
    }
    int year = a;
    int month = b;
    int day = d;
    int yearDigits = aDigits;
    if (sep == '/' && aDigits <= 2 && dDigits >= 3) {
        // Jet's US form M/D/YYYY.
        month = a;
        day = b;
        year = d;
        yearDigits = dDigits;
    }
    if (yearDigits <= 2) {
        year += year < 30 ? 2000 : 1900;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (c.Peek('T')) {
        c.Skip();
    }
    if (!c.AtEnd()) {
        if (!c.Number(&hour) || !c.Char(':') || !c.Number(&minute)) {
            return false;
        }
        if (c.Char(':')) {
            if (!c.Number(&second)) {
                return false;
            }
            if (c.Peek('.')) {
                c.Skip();
                while (c.DigitHere()) {
                    c.Skip();
                }
            }
        }
        if (!c.AtEnd()) {
            return false;
        }
    }
    *yearOut = year;
    *monthOut = month;
    *dayOut = day;
    *hourOut = hour;
    *minuteOut = minute;
    *secondOut = second;
    return true;
}

}  // namespace

SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    t.wDayOfWeek = static_cast<WORD>(DayOfWeek(year, month, day));
    return t;
}

bool ParseSqlDate(std::string_view text, SYSTEMTIME* out) {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!StoredForm(text, &year, &month, &day, &hour, &minute, &second) &&
        !ParseOtherForms(text, &year, &month, &day, &hour, &minute, &second)) {
        return false;
    }
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    *out = MakeSystemTime(year, month, day, hour, minute, second);
    return true;
}

std::string FormatSqlDate(const SYSTEMTIME& t) {
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.wYear % 10000,
                  t.wMonth % 100, t.wDay % 100, t.wHour % 100, t.wMinute % 100, t.wSecond % 100);
    return text;
}

bool AutomationDateToSystemTime(double date, SYSTEMTIME* out) {
    // Day 0 is 1899-12-30; the range is the one Jet accepts (years 100-9999).
    if (!std::isfinite(date) || date < -657434.0 || date >= 2958466.0) {
        return false;
    }
    // Before day 0 the fraction still counts forward from midnight.
    double whole = std::trunc(date);
    double fraction = std::fabs(date - whole);
    long seconds = std::lround(fraction * 86400.0);
    long days = static_cast<long>(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += date < 0 ? -1 : 1;
    }
    int y = 0;
    int m = 0;
    int d = 0;
    CivilFromDays(days + DaysFromCivil(1899, 12, 30), &y, &m, &d);
    *out = MakeSystemTime(y, m, d, static_cast<int>(seconds / 3600),
                          static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return true;
}
