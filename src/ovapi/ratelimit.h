// CRateLimit: keeps a flapping line from flooding its readers. What is said
// of one event in one kind (a warning on one channel, one kind of journal
// line) goes out at most once per interval. An occurrence within the
// interval after the last one that went out is held back and counted; when
// the interval has run out, the held ones go out as one that carries their
// count, in the order their last occurrences came, so that the last word a
// reader has is the line's last state. Pure: the caller gives the time
// (milliseconds of a monotonic clock) and says what it is told to.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "contracts/export.h"

class AW_EXPORT CRateLimit {
public:
    // An interval of 0 lets everything out at once.
    explicit CRateLimit(int intervalSeconds = 60);
    void SetInterval(int intervalSeconds);

    // An occurrence of eventId in kind at nowMs. True: it goes out now, and
    // *count is how many occurrences it stands for (1, or more when held
    // ones had not gone out yet). False: held back.
    bool Admit(int eventId, int kind, std::int64_t nowMs, int* count);

    struct Due {
        int eventId = 0;
        int kind = 0;
        int count = 0;  // the occurrences held back, which this one stands for
        bool operator==(const Due&) const = default;
    };
    // The held ones whose interval has run out by nowMs, in the order of
    // their last occurrences; they count as gone out at nowMs.
    std::vector<Due> TakeDue(std::int64_t nowMs);
    // Every held one, due or not, in the same order and counted the same.
    std::vector<Due> TakeHeld(std::int64_t nowMs);
    // When the next held one falls due; -1 when none is held.
    std::int64_t NextDue() const;

private:
    std::vector<Due> Take(std::int64_t nowMs, bool all);

    struct State {
        std::int64_t lastSentMs = 0;
        int held = 0;
        std::int64_t lastHeldMs = 0;
    };
    std::int64_t m_intervalMs;
    std::map<std::pair<int, int>, State> m_states;
};
