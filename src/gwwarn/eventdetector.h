// CEventDetector: decides from one status item which events have begun. It
// holds the event catalogue and the alarm state list; for every event type
// whose `et_param` is the item's id it compares the value by the type's code
// (eventcondition.h): a true comparison re-arms the event, a false one warns
// an armed event once and marks it warned.
//
// Two rules beside the catalogue: while the suppress flag (item 564, UPS
// type) is 1 the bypass events 1061 and 1077 are never warned; and the
// battery capacity events 1067 and 1083 compare with the user's threshold
// (CRISIS `isbattempper`, item 1115) instead of the catalogue's bound once
// one is set, so that the low-capacity shutdown acts at the percentage the
// user chose; the runtime events 1068 and 1084 likewise with the user's
// minutes (CRISIS `isruntimemin`, item 1119), and the runtime is low only
// while the mains have failed (item 560): a UPS recharging on mains is not
// about to run out.
//
// A crisis event whose condition holds at its first evaluation is an onset
// like any other (a boot on battery, a UPS unreachable at boot): it is
// warned, unless the run before warned it already (warnedBefore), when it
// is warned to nobody but reported apart: the service must still count it
// down.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdata.h"
#include "gwwarn/alarmstatelist.h"
#include "gwwarn/warncatalogue.h"

class AW_EXPORT CEventDetector {
public:
    struct Begun {
        int eventId;
        std::string desc;  // the type's translated description
    };

    void SetEventTypes(std::vector<CEventType> types) { m_types = std::move(types); }
    const std::vector<CEventType>& EventTypes() const { return m_types; }
    // Every listed event starts as warned, and none has been evaluated.
    void ResetAlarms(const std::vector<int>& eventIds) {
        m_alarms.Reset(eventIds);
        m_evaluated.clear();
    }
    // The catalogue was read again: the flags of the events it still has
    // stay, and so does what was evaluated.
    void MergeAlarms(const std::vector<int>& eventIds) { m_alarms.Merge(eventIds); }
    const CAlarmStateList& Alarms() const { return m_alarms; }

    void SetSuppress(int flag) { m_suppress = flag; }
    int Suppress() const { return m_suppress; }
    // The capacity threshold in percent; 0 (or less) leaves the catalogue's.
    void SetCapacityThreshold(int percent) { m_capacityThreshold = percent; }
    // Whether the run before warned of a crisis that is still on (unset:
    // none was).
    void SetWarnedBefore(std::function<bool(int)> warnedBefore) {
        m_warnedBefore = std::move(warnedBefore);
    }
    // The runtime threshold in minutes; 0 (or less) leaves the catalogue's.
    void SetRuntimeThreshold(int minutes) { m_runtimeThreshold = minutes; }
    // The mains indication (item 560) the runtime events depend on.
    void SetMainsFailed(int flag) { m_mainsFailed = flag; }

    // Evaluates the item of that id; the events that begin now, in catalogue
    // order, already marked warned. The crisis events found on at their first
    // evaluation that the run before warned of are appended to *onAtStart
    // (when given). Notices of re-armed and already warned events go to the
    // watch log at level 200.
    std::vector<Begun> Evaluate(UINT param, const COvfData& value,
                                std::vector<int>* onAtStart = nullptr);

    // Whether the value makes the type's comparison true (the event's
    // condition does not hold), with the rules above applied.
    bool Rearms(const CEventType& type, const COvfData& value) const;

private:
    std::vector<CEventType> m_types;
    CAlarmStateList m_alarms;
    std::set<int> m_evaluated;  // events evaluated since ResetAlarms
    int m_suppress = 0;
    int m_capacityThreshold = 0;
    std::function<bool(int)> m_warnedBefore;
    int m_runtimeThreshold = 0;
    int m_mainsFailed = 0;
};
