// The event identifiers of the event catalogue (T_Event_Type.et_id): a
// condition that begins, and the same condition cleared at that id plus
// kClearingEventOffset. The warning engine announces a warned event with item
// 259; the crisis manager and the session agent act on these ids.
#pragma once

#include "contracts/wintypes.h"

inline constexpr UINT kEventBatteryLow = 1057;
inline constexpr UINT kEventMainsFailed = 1058;
inline constexpr UINT kEventUpsTurnOff = 1060;
inline constexpr UINT kEventBypass = 1061;
inline constexpr UINT kEventOverheat = 1062;
inline constexpr UINT kEventOverload = 1063;
inline constexpr UINT kEventUpsFailed = 1064;
inline constexpr UINT kEventDisconnected = 1065;
inline constexpr UINT kEventSelfTest = 1066;
inline constexpr UINT kEventCapacityLow = 1067;
// The runtime left on battery is below the user's minutes (CRISIS
// isruntimemin); it holds only while the mains have failed.
inline constexpr UINT kEventRuntimeLow = 1068;

// The events that can shut the computer down (the CRISIS rules).
constexpr bool IsCrisisEvent(UINT event) {
    return event == kEventBatteryLow || event == kEventMainsFailed ||
           (event >= kEventUpsTurnOff && event <= kEventDisconnected) ||
           event == kEventCapacityLow || event == kEventRuntimeLow;
}

// A condition's clearing event is its event plus this.
inline constexpr UINT kClearingEventOffset = 16;

constexpr UINT ClearingEventOf(UINT event) {
    return event + kClearingEventOffset;
}

// The overload rule, named once: the catalogue's kEventOverload holds above
// this output load and the flag served to monitoring computers follows the
// same rule, so the two never disagree at the bound (which is normal).
inline constexpr float kOverloadAbovePercent = 100.0f;

constexpr bool IsOverloaded(float loadPercent) {
    return loadPercent > kOverloadAbovePercent;
}
