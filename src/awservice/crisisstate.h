// CCrisisState: which crisis conditions are on, from the events the warning
// engine announces (a condition is on from its event until its clearing
// event), when each began, and which of them the user's refusal covers. The
// crisis manager keeps one and asks it which crisis still on has the
// countdown that ends first, whenever a crisis begins, ends or changes its
// delay.
//
// The refusal covers the conditions that are on when the user refuses; a
// condition that begins later (or a refused one that clears and begins
// again) is not covered and counts down as usual.
//
// Times are given by the caller: a monotonic clock in milliseconds for how
// long a condition has been on, and the local time of day in seconds, which
// is what the session agent is told. Not thread-safe: the crisis manager
// uses it on the message engine's thread only.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "crisis/crisisconditions.h"

class AW_EXPORT CCrisisState {
public:
    // The condition of event began (again): on, not refused, counted from
    // startMs (the time of day timeOfDay), and the newest. Events outside the
    // crisis table are ignored here and below.
    void Begin(UINT event, long long startMs, int timeOfDay);
    // The condition's clearing event came: off.
    void Clear(UINT event);
    // Its countdown starts over (its delay changed): counted from now, and
    // still as new as it was.
    void Restart(UINT event, long long nowMs, int timeOfDay);
    // The user refused the shutdown: every condition on now is covered.
    void RefuseAllOn();

    bool IsOn(UINT event) const;
    bool IsRefused(UINT event) const;
    // Whole seconds since the condition was counted from (rounded down, never
    // below 0); 0 for a condition that is not on.
    long long ElapsedSeconds(UINT event, long long nowMs) const;
    // The time of day at which it was counted from.
    int StartTimeOfDay(UINT event) const;

    // When the countdown of a condition with that delay ends: its start
    // plus the delay, in the clock's milliseconds.
    long long DeadlineMs(UINT event, int delaySeconds) const;

    // The countdown of a crisis, in seconds; nothing when it has none (its
    // switch is off, its delay unknown).
    using DelayOf = std::function<std::optional<int>(const CrisisCondition&)>;
    // Among the conditions on and not refused that have a countdown, the one
    // whose countdown ends first; on a tie the preferred event, then the one
    // that began last. nullptr when there is none.
    const CrisisCondition* Earliest(const DelayOf& delayOf, UINT preferred) const;

private:
    struct Entry {
        bool on = false;
        bool refused = false;
        long long startMs = 0;
        int startTimeOfDay = 0;
        unsigned long long order = 0;  // larger: began later
    };
    Entry* Find(UINT event);
    const Entry* Find(UINT event) const;

    std::array<Entry, kCrisisConditionCount> m_entries{};
    unsigned long long m_begun = 0;
};
