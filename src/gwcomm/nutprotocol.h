// The line syntax of the network UPS management protocol (RFC 9271): splitting
// a request or reply line into words, quoting values for replies, and the
// mapping between a "ups.status" word list and this system's indications.
// Everything here is a pure function of its arguments, so the parsers can be
// fuzzed and tested without a socket.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "contracts/export.h"

// Result of splitting one line.
enum class NutSplit {
    kOk,                 // words holds every word (possibly none for a blank line)
    kUnterminatedQuote,  // a '"' opened a value that the line never closes
    kBadEscape,          // a '\' ends the line
    kTooManyWords,       // more than kNutMaxWords words
};

// The most words a line may have; requests have at most six.
inline constexpr std::size_t kNutMaxWords = 32;

// Splits a line (without its line feed; a trailing carriage return is dropped)
// into words separated by spaces or tabs. A word may be quoted with '"'; inside
// and outside quotes a backslash takes the next byte literally, so '\"' and
// '\\' stand for '"' and '\'. On any result but kOk, words is left empty.
AW_EXPORT NutSplit SplitNutLine(std::string_view line, std::vector<std::string>& words);

// The value as a quoted word: '"' + value with '"' and '\' escaped + '"'.
// Line feeds and carriage returns, which would end the reply line early, are
// replaced by spaces.
AW_EXPORT std::string QuoteNutValue(std::string_view value);

// The indications carried by "ups.status" (a space-separated word list).
struct NutStatusFlags {
    bool online = false;          // OL
    bool onBattery = false;       // OB
    bool lowBattery = false;      // LB
    bool bypass = false;          // BYPASS
    bool overload = false;        // OVER
    bool calibrating = false;     // CAL (a battery test or calibration runs)
    bool off = false;             // OFF: the output is off
    bool forcedShutdown = false;  // FSD
    bool replaceBattery = false;  // RB
    bool alarm = false;           // ALARM
    bool trim = false;            // TRIM
    bool boost = false;           // BOOST
    bool charging = false;        // CHRG
    bool discharging = false;     // DISCHRG
    bool waiting = false;         // WAIT: the server has no data from its driver yet
    int unknownWords = 0;         // words that none of the above names
};

// Reads a "ups.status" value; unknown words are counted, never an error.
AW_EXPORT NutStatusFlags ParseNutStatus(std::string_view status);

// The "ups.status" value for the flags, in the order OL/OB, LB, ... FSD first
// when set (as servers report a forced shutdown); "WAIT" alone when waiting.
AW_EXPORT std::string FormatNutStatus(const NutStatusFlags& flags);

// A number formatted for a variable's value: up to `decimals` places, trailing
// zeros dropped ("230.1", "50", "-2.5"); "C" locale whatever the process's.
AW_EXPORT std::string FormatNutNumber(double value, int decimals);

// Parses a variable's value as a decimal number ("C" locale). False for an
// empty value, trailing garbage, or a value that is not finite.
AW_EXPORT bool ParseNutNumber(std::string_view text, double& value);
