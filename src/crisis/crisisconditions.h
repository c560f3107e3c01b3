// The crisis conditions: for each event that can shut the computer down, the
// item that switches the rule on, the item that holds its delay (and whether
// the delay counts seconds or minutes), the event that clears it and the
// item that publishes when its countdown began; and whether a rule is armed
// by the stored settings. The service's and the agent's crisis managers
// apply the rules.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>
#include <span>

#include "contracts/events.h"
#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "contracts/wintypes.h"

struct CrisisCondition {
    UINT event;
    UINT switchItem;      // 1 turns the rule on
    UINT delayItem;       // the delay, in the unit below
    bool delayInSeconds;  // else minutes
    UINT startTimeItem;   // time of day (s) at which the countdown began
    const char* unless;   // what ends the crisis, as a warning says it ("the mains return")

    UINT ClearingEvent() const { return event + kClearingEventOffset; }
    // The countdown length for a delay value read from the delay item (an
    // unsigned value, as the settings carry it), at most INT_MAX.
    int DelaySeconds(UINT delay) const {
        unsigned long long seconds = delayInSeconds ? delay : delay * 60ULL;
        return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
    }
};

inline constexpr size_t kCrisisConditionCount = 10;

AW_EXPORT std::span<const CrisisCondition> CrisisConditions();

// The condition of that event / clearing event / switch item / delay item,
// or nullptr when none has it.
AW_EXPORT const CrisisCondition* FindCrisisByEvent(UINT event);
AW_EXPORT const CrisisCondition* FindCrisisByClearingEvent(UINT event);
AW_EXPORT const CrisisCondition* FindCrisisBySwitch(UINT item);
AW_EXPORT const CrisisCondition* FindCrisisByDelay(UINT item);

// The countdown of a crisis whose switch is 1 and whose delay is stored
// (in stored, the channel's items), in seconds; nothing when the rule is not
// armed.
AW_EXPORT std::optional<int> ArmedDelay(const CrisisCondition& condition,
                                        const COvfDataGroup& stored);
