// The crisis table of crisisconditions.h.
#include "crisis/crisisconditions.h"

#include <array>

#include "contracts/items.h"

namespace {

constexpr std::array<CrisisCondition, kCrisisConditionCount> kConditions{{
    {kEventBatteryLow, kItemIsLowVolt, kItemIsLowVoltTime, true, kItemCountdownStartBatteryLow,
     "the battery recovers"},
    {kEventMainsFailed, kItemIsAcFailDelay, kItemIsAcFailDelayTime, false,
     kItemCountdownStartMainsFailed, "the mains return"},
    {kEventUpsTurnOff, kItemIsPowerPc, kItemIsPowerPcTime, false, kItemCountdownStartUpsTurnOff,
     "the remote UPS's turn-off is cancelled"},
    {kEventBypass, kItemIsBypass, kItemIsBypassTime, false, kItemCountdownStartBypass,
     "the UPS leaves its bypass"},
    {kEventOverheat, kItemIsHot, kItemIsHotTime, false, kItemCountdownStartOverheat,
     "the UPS cools down"},
    {kEventOverload, kItemIsOverload, kItemIsOverloadTime, false, kItemCountdownStartOverload,
     "the load drops"},
    {kEventUpsFailed, kItemIsFailure, kItemIsFailureTime, false, kItemCountdownStartUpsFailed,
     "the UPS recovers"},
    {kEventDisconnected, kItemIsCommStop, kItemIsCommStopTime, false,
     kItemCountdownStartDisconnected, "the UPS answers again"},
    {kEventCapacityLow, kItemIsBatTemp, kItemIsBatTempTime, false, kItemCountdownStartCapacityLow,
     "the battery charges again"},
    {kEventRuntimeLow, kItemIsRuntime, kItemIsRuntimeTime, false, kItemCountdownStartRuntimeLow,
     "the battery's runtime grows again"},
}};

// The warning engine knows the crisis events only by contracts/events.h.
constexpr bool MatchesTheCrisisEvents() {
    size_t crises = 0;
    for (UINT event = kEventBatteryLow; event < ClearingEventOf(kEventBatteryLow); ++event) {
        crises += IsCrisisEvent(event) ? 1 : 0;
    }
    for (const CrisisCondition& condition : kConditions) {
        if (!IsCrisisEvent(condition.event)) {
            return false;
        }
    }
    return crises == kConditions.size();
}
static_assert(MatchesTheCrisisEvents());

template <typename Pred>
const CrisisCondition* Find(Pred pred) {
    for (const CrisisCondition& condition : kConditions) {
        if (pred(condition)) {
            return &condition;
        }
    }
    return nullptr;
}

}  // namespace

std::span<const CrisisCondition> CrisisConditions() {
    return kConditions;
}

const CrisisCondition* FindCrisisByEvent(UINT event) {
    return Find([event](const CrisisCondition& c) { return c.event == event; });
}

const CrisisCondition* FindCrisisByClearingEvent(UINT event) {
    return Find([event](const CrisisCondition& c) { return c.ClearingEvent() == event; });
}

const CrisisCondition* FindCrisisBySwitch(UINT item) {
    return Find([item](const CrisisCondition& c) { return c.switchItem == item; });
}

const CrisisCondition* FindCrisisByDelay(UINT item) {
    return Find([item](const CrisisCondition& c) { return c.delayItem == item; });
}

std::optional<int> ArmedDelay(const CrisisCondition& condition, const COvfDataGroup& stored) {
    const int onOff = stored.GetIndex(condition.switchItem);
    const int delay = stored.GetIndex(condition.delayItem);
    if (onOff < 0 || stored.GetAt(onOff).Get_int() != 1 || delay < 0) {
        return std::nullopt;
    }
    return condition.DelaySeconds(stored.GetAt(delay).Get_UINT());
}
