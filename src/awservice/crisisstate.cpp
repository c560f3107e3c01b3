// The crisis conditions that are on.
#include "awservice/crisisstate.h"

CCrisisState::Entry* CCrisisState::Find(UINT event) {
    return const_cast<Entry*>(static_cast<const CCrisisState*>(this)->Find(event));
}

const CCrisisState::Entry* CCrisisState::Find(UINT event) const {
    const CrisisCondition* condition = FindCrisisByEvent(event);
    if (condition == nullptr) {
        return nullptr;
    }
    return &m_entries[static_cast<size_t>(condition - CrisisConditions().data())];
}

void CCrisisState::Begin(UINT event, long long startMs, int timeOfDay) {
    if (Entry* entry = Find(event)) {
        *entry = Entry{true, false, startMs, timeOfDay, ++m_begun};
    }
}

void CCrisisState::Clear(UINT event) {
    if (Entry* entry = Find(event)) {
        entry->on = false;
        entry->refused = false;
    }
}

void CCrisisState::Restart(UINT event, long long nowMs, int timeOfDay) {
    if (Entry* entry = Find(event); entry != nullptr && entry->on) {
        entry->startMs = nowMs;
        entry->startTimeOfDay = timeOfDay;
    }
}

void CCrisisState::RefuseAllOn() {
    for (Entry& entry : m_entries) {
        entry.refused = entry.refused || entry.on;
    }
}

bool CCrisisState::IsOn(UINT event) const {
    const Entry* entry = Find(event);
    return entry != nullptr && entry->on;
}

bool CCrisisState::IsRefused(UINT event) const {
    const Entry* entry = Find(event);
    return entry != nullptr && entry->on && entry->refused;
}

long long CCrisisState::ElapsedSeconds(UINT event, long long nowMs) const {
    const Entry* entry = Find(event);
    if (entry == nullptr || !entry->on || nowMs <= entry->startMs) {
        return 0;
    }
    return (nowMs - entry->startMs) / 1000;
}

int CCrisisState::StartTimeOfDay(UINT event) const {
    const Entry* entry = Find(event);
    return entry != nullptr ? entry->startTimeOfDay : 0;
}

long long CCrisisState::DeadlineMs(UINT event, int delaySeconds) const {
    const Entry* entry = Find(event);
    return (entry != nullptr ? entry->startMs : 0) + delaySeconds * 1000LL;
}

const CrisisCondition* CCrisisState::Earliest(const DelayOf& delayOf, UINT preferred) const {
    const CrisisCondition* best = nullptr;
    long long bestDeadline = 0;
    unsigned long long bestOrder = 0;
    std::span<const CrisisCondition> conditions = CrisisConditions();
    for (size_t i = 0; i < conditions.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (!entry.on || entry.refused) {
            continue;
        }
        std::optional<int> delay = delayOf(conditions[i]);
        if (!delay) {
            continue;
        }
        const long long deadline = entry.startMs + *delay * 1000LL;
        const bool better = best == nullptr || deadline < bestDeadline ||
                            (deadline == bestDeadline && best->event != preferred &&
                             (conditions[i].event == preferred || entry.order > bestOrder));
        if (better) {
            best = &conditions[i];
            bestDeadline = deadline;
            bestOrder = entry.order;
        }
    }
    return best;
}
