// The crisis conditions: for each event that can shut the computer down, the
// item that switches the rule on, the item that holds its delay (and whether
// the delay counts seconds or minutes), the event that clears it and the
// item that publishes when its countdown began. Data only; CCrisisManager
// applies the rules.
#pragma once

#include <climits>
#include <span>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// Events (event-type ids of the database) that begin a crisis condition.
inline constexpr UINT kEventBatteryLow = 1057;
inline constexpr UINT kEventMainsFailed = 1058;
inline constexpr UINT kEventUpsTurnOff = 1060;
inline constexpr UINT kEventBypass = 1061;
inline constexpr UINT kEventOverheat = 1062;
inline constexpr UINT kEventOverload = 1063;
inline constexpr UINT kEventUpsFailed = 1064;
inline constexpr UINT kEventDisconnected = 1065;
inline constexpr UINT kEventCapacityLow = 1067;
// A condition's clearing event is its event plus this.
inline constexpr UINT kClearingEventOffset = 16;

struct CrisisCondition {
    UINT event;
    UINT switchItem;      // 1 turns the rule on
    UINT delayItem;       // the delay, in the unit below
    bool delayInSeconds;  // else minutes
    UINT startTimeItem;   // time of day (s) at which the countdown began

    UINT ClearingEvent() const { return event + kClearingEventOffset; }
    // The countdown length for a delay value read from the delay item (an
    // unsigned value, as the settings carry it), at most INT_MAX.
    int DelaySeconds(UINT delay) const {
        unsigned long long seconds = delayInSeconds ? delay : delay * 60ULL;
        return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
    }
};

AW_EXPORT std::span<const CrisisCondition> CrisisConditions();

// The condition of that event / clearing event / switch item / delay item,
// or nullptr when none has it.
AW_EXPORT const CrisisCondition* FindCrisisByEvent(UINT event);
AW_EXPORT const CrisisCondition* FindCrisisByClearingEvent(UINT event);
AW_EXPORT const CrisisCondition* FindCrisisBySwitch(UINT item);
AW_EXPORT const CrisisCondition* FindCrisisByDelay(UINT item);
