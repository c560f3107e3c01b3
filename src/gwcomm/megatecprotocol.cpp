// Parsing and forming Megatec protocol lines.
#include "gwcomm/megatecprotocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "contracts/events.h"

namespace {

// A Q1 reply is 46 bytes; one far longer is line noise, not a reply.
constexpr std::size_t kMaxQ1ReplyBytes = 128;

// A field of digits with at most one '.', and nothing else. Leading '-' is
// allowed only where asked. Returns false for an empty field.
bool ParseNumber(const char* p, std::size_t n, bool allowSign, float& value) {
    if (n == 0 || n > 8) {
        return false;
    }
    std::size_t i = 0;
    bool negative = false;
    if (allowSign && p[0] == '-') {
        negative = true;
        i = 1;
    }
    double whole = 0;
    double scale = 0;
    bool digits = false;
    bool dot = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (dot) {
                scale /= 10;
                whole += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else if (c == '.' && !dot) {
            dot = true;
            scale = 1;
        } else {
            return false;
        }
    }
    if (!digits) {
        return false;
    }
    value = static_cast<float>(negative ? -whole : whole);
    return true;
}

bool InRange(float v, float low, float high) {
    return v >= low && v <= high;
}

// Splits "body" (without the leading mark and the '\r') at single blanks.
// Returns the number of fields, or 0 when a field is empty or there are more
// than max.
std::size_t SplitFields(const char* p, std::size_t n, const char* starts[], std::size_t lengths[],
                        std::size_t max) {
    std::size_t count = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        if (i == n || p[i] == ' ') {
            if (i == begin || count == max) {
                return 0;
            }
            starts[count] = p + begin;
            lengths[count] = i - begin;
            ++count;
            begin = i + 1;
        }
    }
    return count;
}

// The reply without its final '\r', when it starts with mark.
bool Body(const char* reply, std::size_t length, char mark, const char*& body, std::size_t& n) {
    if (reply == nullptr || length < 2 || reply[0] != mark) {
        return false;
    }
    if (reply[length - 1] == '\r') {
        --length;
    }
    body = reply + 1;
    n = length - 1;
    // Nothing but printable ASCII inside a reply.
    for (std::size_t i = 0; i < n; ++i) {
        if (body[i] < 0x20 || body[i] > 0x7e) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* MegatecQ1FieldName(unsigned field) {
    switch (field) {
        case kQ1InputVoltage:
            return "input voltage";
        case kQ1InputFaultVoltage:
            return "input fault voltage";
        case kQ1OutputVoltage:
            return "output voltage";
        case kQ1Load:
            return "output load";
        case kQ1InputFrequency:
            return "input frequency";
        case kQ1BatteryVoltage:
            return "battery voltage";
        case kQ1Temperature:
            return "temperature";
        default:
            return "field";
    }
}

bool ParseMegatecQ1(const char* reply, std::size_t length, MegatecQ1& out) {
    const char* body = nullptr;
    std::size_t n = 0;
    if (length > kMaxQ1ReplyBytes || !Body(reply, length, '(', body, n)) {
        return false;
    }
    const char* f[8];
    std::size_t len[8];
    if (SplitFields(body, n, f, len, 8) != 8 || len[7] != 8) {
        return false;
    }
    MegatecQ1 q;
    for (std::size_t i = 0; i < 8; ++i) {
        if (f[7][i] != '0' && f[7][i] != '1') {
            return false;
        }
        q.bits = (q.bits << 1) | static_cast<unsigned>(f[7][i] - '0');
    }
    // Each number on its own: a bad one is unknown, the rest stand.
    auto number = [&](std::size_t i, unsigned field, float low, float high, float& value) {
        if (!ParseNumber(f[i], len[i], false, value) || !InRange(value, low, high)) {
            value = 0;
            q.badFields |= field;
        }
    };
    number(0, kQ1InputVoltage, 0, 500, q.inputVoltage);
    number(1, kQ1InputFaultVoltage, 0, 500, q.inputFaultVoltage);
    number(2, kQ1OutputVoltage, 0, 500, q.outputVoltage);
    float load = 0;
    number(3, kQ1Load, 0, 200, load);
    if (std::memchr(f[3], '.', len[3]) != nullptr) {
        load = 0;
        q.badFields |= kQ1Load;  // the load is a whole number
    }
    q.load = static_cast<int>(load);
    number(4, kQ1InputFrequency, 0, 99.9f, q.inputFrequency);
    number(5, kQ1BatteryVoltage, 0, 300, q.batteryVoltage);
    if (len[6] == 4 && std::memcmp(f[6], "--.-", 4) == 0) {
        q.temperatureKnown = false;  // the UPS has no thermometer
    } else if (ParseNumber(f[6], len[6], true, q.temperature) && InRange(q.temperature, -40, 150)) {
        q.temperatureKnown = true;
    } else {
        q.temperature = 0;
        q.badFields |= kQ1Temperature;
    }
    out = q;
    return true;
}

bool ParseMegatecRating(const char* reply, std::size_t length, MegatecRating& out) {
    const char* body = nullptr;
    std::size_t n = 0;
    if (!Body(reply, length, '#', body, n)) {
        return false;
    }
    const char* f[4];
    std::size_t len[4];
    if (SplitFields(body, n, f, len, 4) != 4) {
        return false;
    }
    MegatecRating r;
    if (!ParseNumber(f[0], len[0], false, r.voltage) ||
        !ParseNumber(f[1], len[1], false, r.current) ||
        !ParseNumber(f[2], len[2], false, r.batteryVoltage) ||
        !ParseNumber(f[3], len[3], false, r.frequency)) {
        return false;
    }
    if (!InRange(r.voltage, 0, 500) || !InRange(r.current, 0, 999) ||
        !InRange(r.batteryVoltage, 0, 300) || !InRange(r.frequency, 0, 99.9f)) {
        return false;
    }
    out = r;
    return true;
}

float BatteryStringVoltage(float batteryVoltage, float ratedVoltage) {
    if (batteryVoltage < 3.0f && ratedVoltage >= 2.0f) {
        return batteryVoltage * std::round(ratedVoltage / 2.0f);
    }
    return batteryVoltage;
}

float EstimateBatteryCapacity(float batteryVoltage, float ratedVoltage, float fullVoltage) {
    float full = 0;
    float empty = 0;
    if (fullVoltage > 0) {
        full = fullVoltage;
        empty = fullVoltage * (1.75f / 2.25f);
    } else if (ratedVoltage > 0) {
        full = ratedVoltage * (2.25f / 2.0f);
        empty = ratedVoltage * (1.75f / 2.0f);
    } else {
        return -1;
    }
    const float v = BatteryStringVoltage(batteryVoltage, ratedVoltage);
    if (v < 3.0f && full >= 3.0f) {
        // A cell's voltage that no rating scales up: against the string's
        // full voltage it would read as an empty battery.
        return -1;
    }
    const float percent = (v - empty) / (full - empty) * 100.0f;
    return std::clamp(std::round(percent), 0.0f, 100.0f);
}

void MegatecToStatus(const MegatecQ1& q1, const MegatecRating& rating, float batVoltMax,
                     UpsStatus& status) {
    auto known = [&q1](unsigned field) { return (q1.badFields & field) == 0; };
    status.connected = true;
    status.measured = true;
    status.inputVoltage = q1.inputVoltage;
    status.inputVoltageKnown = known(kQ1InputVoltage);
    status.inputFrequency = q1.inputFrequency;
    status.inputFrequencyKnown = known(kQ1InputFrequency);
    status.outputVoltage = q1.outputVoltage;
    status.outputVoltageKnown = known(kQ1OutputVoltage);
    status.outputLoad = static_cast<float>(q1.load);
    status.outputLoadKnown = known(kQ1Load);
    status.mainsFailed = (q1.bits >> 7) & 1;
    status.batteryLow = (q1.bits >> 6) & 1;
    status.upsFailed = (q1.bits >> 4) & 1;
    status.upsType = (q1.bits >> 3) & 1;
    // No bit of Q1 says that the battery is worn: replaceBattery stays 0.
    // The bit cannot tell a standby UPS from a line-interactive one; the
    // latter is what answers this protocol.
    status.nutType = status.upsType == 0 ? "online" : "line-interactive";
    // A line-interactive UPS that regulates the mains is not on bypass: it
    // has none, and reading the bit as bypass would raise a crisis.
    const int bit5 = (q1.bits >> 5) & 1;
    status.onBypass = status.upsType == 0 ? bit5 : 0;
    // Which way it regulates shows only in the two voltages.
    const int regulating =
        status.upsType != 0 && status.inputVoltageKnown && status.outputVoltageKnown ? bit5 : 0;
    status.boost = regulating != 0 && q1.inputVoltage < q1.outputVoltage ? 1 : 0;
    status.buck = regulating != 0 && status.boost == 0 ? 1 : 0;
    status.selfTestRunning = (q1.bits >> 2) & 1;
    status.shutdownActive = (q1.bits >> 1) & 1;
    status.beeperOn = q1.bits & 1;
    const bool fromRating = status.mainsFailed != 0 && rating.frequency > 0;
    status.outputFrequency = fromRating ? rating.frequency : q1.inputFrequency;
    status.outputFrequencyKnown = fromRating || status.inputFrequencyKnown;
    status.batteryVoltageKnown = known(kQ1BatteryVoltage);
    const float capacity =
        status.batteryVoltageKnown
            ? EstimateBatteryCapacity(q1.batteryVoltage, rating.batteryVoltage, batVoltMax)
            : -1;
    status.capacityKnown = capacity >= 0;
    status.batteryCapacity = capacity >= 0 ? capacity : 0;
    status.temperatureKnown = q1.temperatureKnown;
    status.temperature = q1.temperatureKnown ? q1.temperature : 0;
    status.batteryVoltage = static_cast<int>(
        std::lround(BatteryStringVoltage(q1.batteryVoltage, rating.batteryVoltage)));
    status.overload = status.outputLoadKnown && IsOverloaded(static_cast<float>(q1.load)) ? 1 : 0;
    status.overheat = 0;
}

std::string MegatecDelayField(int seconds) {
    if (seconds < 0 || seconds > 600) {
        return std::string();
    }
    char field[8];
    if (seconds <= 54) {
        // Tenths of a minute, rounded up, at least .2.
        const int tenths = std::max(2, (seconds + 5) / 6);
        std::snprintf(field, sizeof field, ".%d", tenths);
    } else {
        std::snprintf(field, sizeof field, "%02d", (seconds + 59) / 60);
    }
    return field;
}

std::string MegatecCommand(const UpsCommand& command) {
    char line[32];
    switch (command.kind) {
        case UpsCommandKind::TestQuick:
            return "T\r";
        case UpsCommandKind::TestUntilLow:
            return "TL\r";
        case UpsCommandKind::TestMinutes:
            if (command.minutes < 1 || command.minutes > 99) {
                return std::string();
            }
            std::snprintf(line, sizeof line, "T%02d\r", command.minutes);
            return line;
        case UpsCommandKind::CancelTest:
            return "CT\r";
        case UpsCommandKind::TurnOff:
        case UpsCommandKind::TurnOffRestore: {
            const std::string delay = MegatecDelayField(command.delaySeconds);
            if (delay.empty()) {
                return std::string();
            }
            if (command.kind == UpsCommandKind::TurnOff) {
                return "S" + delay + "\r";
            }
            // "R0000" tells the UPS to stay off for good. Back as soon as the
            // mains are there is asked as the shortest restore that every
            // firmware honours: plain "S<n>" may leave the output off when the
            // mains came back before it went off, and some UPSes never return
            // from R0001 or R0002.
            const int restore =
                command.restoreMinutes == 0 ? kMegatecPromptRestoreMinutes : command.restoreMinutes;
            if (restore < 0 || restore > 9999) {
                return std::string();
            }
            std::snprintf(line, sizeof line, "S%sR%04d\r", delay.c_str(), restore);
            return line;
        }
        case UpsCommandKind::CancelTurnOff:
            return "C\r";
        case UpsCommandKind::BeeperToggle:
            return "Q\r";
    }
    return std::string();
}
