// CWarnRateLimit: keeps a flapping line from flooding the receivers. A
// warning of one event on one channel goes out at most once per interval
// (WARNING "warninterval", seconds). An onset within the interval after the
// last warning that went out is held back and counted; when the interval
// has run out, the held ones go out as one warning that carries their count,
// in the order their last onsets came, so that the last word a receiver has
// is the line's last state. Pure: the engine gives the time (milliseconds
// of a monotonic clock) and sends what it is told to.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "contracts/export.h"

class AW_EXPORT CWarnRateLimit {
public:
    // An interval of 0 lets every warning out at once.
    explicit CWarnRateLimit(int intervalSeconds = 60);
    void SetInterval(int intervalSeconds);

    // An onset of eventId to be warned on the channel warnType at nowMs.
    // True: it goes out now, and *count is how many onsets it stands for
    // (1, or more when held ones had not gone out yet). False: held back.
    bool Admit(int eventId, int warnType, std::int64_t nowMs, int* count);

    struct Due {
        int eventId = 0;
        int warnType = 0;
        int count = 0;  // the onsets held back, which this warning stands for
        bool operator==(const Due&) const = default;
    };
    // The held warnings whose interval has run out by nowMs, in the order of
    // their last onsets; they count as gone out at nowMs.
    std::vector<Due> TakeDue(std::int64_t nowMs);
    // When the next held warning falls due; -1 when none is held.
    std::int64_t NextDue() const;

private:
    struct State {
        std::int64_t lastSentMs = 0;
        int held = 0;
        std::int64_t lastHeldMs = 0;
    };
    std::int64_t m_intervalMs;
    std::map<std::pair<int, int>, State> m_states;
};
