// CStoryDamper: keeps a flapping line from flooding the journal with the
// story lines it repeats (an event begun and cleared, a countdown started
// and cancelled, ten times a second). A line of one kind about one event is
// written at most once per interval (the rule of the warnings: WARNING
// "warninterval"); the ones in between are held, the newest kept, and
// written as one when the interval is over, saying how many times it came,
// in the order they came, so that the journal's last line of the story is
// the line's last state: a line written now has every held one written
// before it. The first line after a quiet interval is written at once. Pure: the caller gives the
// time and writes what it is given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "contracts/export.h"
#include "ovapi/journal.h"
#include "ovapi/ratelimit.h"

class AW_EXPORT CStoryDamper {
public:
    struct Line {
        JournalPriority priority = JournalPriority::kNotice;
        std::string module;
        int event = kNoJournalEvent;
        std::string text;
        bool operator==(const Line&) const = default;
    };

    explicit CStoryDamper(int intervalSeconds = 60) : m_limit(intervalSeconds) {}
    void SetInterval(int intervalSeconds) { m_limit.SetInterval(intervalSeconds); }

    // A line of kind about its event at nowMs: the lines to write now, in
    // order (every held line, which came before it, then this one, with the
    // count when it stands for held ones of its own), or none: held.
    std::vector<Line> Tell(JournalStoryKind kind, Line line, std::int64_t nowMs);
    // The held lines whose interval is over by nowMs, to write in order.
    std::vector<Line> TakeDue(std::int64_t nowMs);
    // Every held line, due or not, to write in order.
    std::vector<Line> TakeHeld(std::int64_t nowMs);
    // When the next held line falls due; -1 when none is held.
    std::int64_t NextDue() const { return m_limit.NextDue(); }
    bool Holds() const { return !m_held.empty(); }

private:
    std::vector<Line> Lines(const std::vector<CRateLimit::Due>& due);

    CRateLimit m_limit;
    std::map<std::pair<int, int>, Line> m_held;  // (event, kind) -> its newest line
};

// The line as written for count occurrences: " (N times since the last such
// line)" after the text when count is above 1.
AW_EXPORT std::string CountedStoryText(const std::string& text, int count);
