// CAlarmStateList: for each event of the catalogue, whether it has been
// warned since its condition last cleared. Every event starts as warned, so
// a condition that already holds when the engine starts is not warned until
// it has cleared once.
#pragma once

#include <utility>
#include <vector>

#include "contracts/export.h"

class AW_EXPORT CAlarmStateList {
public:
    // One pair per id, each flagged as warned.
    void Reset(const std::vector<int>& eventIds);
    // The catalogue was read again: the events it still has keep their
    // flags, new ones come in as warned, those it lost go.
    void Merge(const std::vector<int>& eventIds);

    // The flag of the event: 1 warned, 0 armed; -1 when the event is not in
    // the list.
    int Flag(int eventId) const;
    // Sets the flag: the event's pair is removed and appended anew at the
    // end (an event missing from the list is appended).
    void SetFlag(int eventId, int flag);

    const std::vector<std::pair<int, int>>& Pairs() const { return m_pairs; }

private:
    std::vector<std::pair<int, int>> m_pairs;  // (event id, warned flag)
};
