// Event detection over the catalogue.
#include "gwwarn/eventdetector.h"

#include "contracts/events.h"
#include "gwwarn/gwwarnlog.h"

namespace {

bool IsCapacityEvent(int id) {
    return id == static_cast<int>(kEventCapacityLow) ||
           id == static_cast<int>(ClearingEventOf(kEventCapacityLow));
}

bool IsRuntimeEvent(int id) {
    return id == static_cast<int>(kEventRuntimeLow) ||
           id == static_cast<int>(ClearingEventOf(kEventRuntimeLow));
}

constexpr int kSecondsPerMinute = 60;

bool IsBypassEvent(int id) {
    return id == static_cast<int>(kEventBypass) ||
           id == static_cast<int>(ClearingEventOf(kEventBypass));
}

}  // namespace

bool CEventDetector::Rearms(const CEventType& type, const COvfData& value) const {
    EventCondition condition = type.condition;
    if (IsRuntimeEvent(type.eventId)) {
        if (m_runtimeThreshold > 0) {
            condition.value1 = static_cast<float>(m_runtimeThreshold * kSecondsPerMinute);
        }
        // The onset rearms (its condition does not hold) with the mains on,
        // whatever the runtime; its clearing event then holds.
        if (m_mainsFailed != 1) {
            return type.eventId == static_cast<int>(kEventRuntimeLow);
        }
    }
    if (IsCapacityEvent(type.eventId) && m_capacityThreshold > 0) {
        condition.value1 = static_cast<float>(m_capacityThreshold);
    }
    return CompareEventValue(condition, value.Get_long(), value.Get_float());
}

std::vector<CEventDetector::Begun> CEventDetector::Evaluate(UINT param, const COvfData& value,
                                                            std::vector<int>* onAtStart) {
    std::vector<Begun> begun;
    for (const CEventType& type : m_types) {
        if (type.param != static_cast<int>(param)) {
            continue;
        }
        const int id = type.eventId;
        const bool first = m_evaluated.insert(id).second;
        if (Rearms(type, value)) {
            m_alarms.SetFlag(id, 0);
            WatchLine(kGwWarnModule, kWatchProgress,
                      "EventID=%d condition does not hold: armed again", id);
        } else if (IsBypassEvent(id) && m_suppress == 1) {
            // This UPS type has no bypass: its bypass indication means nothing.
        } else if (m_alarms.Flag(id) == 0) {
            m_alarms.SetFlag(id, 1);
            begun.push_back({id, type.desc});
        } else if (first && m_alarms.Flag(id) == 1 && IsCrisisEvent(static_cast<UINT>(id)) &&
                   IsComparable(type.condition)) {
            if (m_warnedBefore && m_warnedBefore(id)) {
                WatchLine(kGwWarnModule, kWatchProgress,
                          "EventID=%d is on at start: warned by the run before, counted down", id);
                if (onAtStart != nullptr) {
                    onAtStart->push_back(id);
                }
            } else {
                WatchLine(kGwWarnModule, kWatchProgress, "EventID=%d is on at start: warned now",
                          id);
                begun.push_back({id, type.desc});
            }
        } else {
            WatchLine(kGwWarnModule, kWatchProgress, "EventID=%d warning already sent", id);
        }
    }
    return begun;
}
