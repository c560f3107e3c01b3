// The alarm state list.
#include "gwwarn/alarmstatelist.h"

#include <algorithm>

void CAlarmStateList::Reset(const std::vector<int>& eventIds) {
    m_pairs.clear();
    m_pairs.reserve(eventIds.size());
    for (int id : eventIds) {
        m_pairs.emplace_back(id, 1);
    }
}

int CAlarmStateList::Flag(int eventId) const {
    auto it = std::find_if(m_pairs.begin(), m_pairs.end(),
                           [eventId](const auto& p) { return p.first == eventId; });
    return it == m_pairs.end() ? -1 : it->second;
}

void CAlarmStateList::SetFlag(int eventId, int flag) {
    std::erase_if(m_pairs, [eventId](const auto& p) { return p.first == eventId; });
    m_pairs.emplace_back(eventId, flag);
}

void CAlarmStateList::Merge(const std::vector<int>& eventIds) {
    std::erase_if(m_pairs, [&](const auto& p) {
        return std::find(eventIds.begin(), eventIds.end(), p.first) == eventIds.end();
    });
    for (int id : eventIds) {
        if (Flag(id) < 0) {
            m_pairs.emplace_back(id, 1);
        }
    }
}
