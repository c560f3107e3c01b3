// The rate limit of the warnings.
#include "gwwarn/warnratelimit.h"

#include <algorithm>

CWarnRateLimit::CWarnRateLimit(int intervalSeconds) {
    SetInterval(intervalSeconds);
}

void CWarnRateLimit::SetInterval(int intervalSeconds) {
    m_intervalMs = static_cast<std::int64_t>(std::max(0, intervalSeconds)) * 1000;
}

bool CWarnRateLimit::Admit(int eventId, int warnType, std::int64_t nowMs, int* count) {
    auto [it, first] = m_states.try_emplace({eventId, warnType});
    State& s = it->second;
    if (first || nowMs - s.lastSentMs >= m_intervalMs) {
        *count = s.held + 1;
        s.lastSentMs = nowMs;
        s.held = 0;
        return true;
    }
    ++s.held;
    s.lastHeldMs = nowMs;
    return false;
}

std::vector<CWarnRateLimit::Due> CWarnRateLimit::TakeDue(std::int64_t nowMs) {
    std::vector<std::pair<std::int64_t, Due>> due;
    for (auto& [key, s] : m_states) {
        if (s.held > 0 && nowMs - s.lastSentMs >= m_intervalMs) {
            due.push_back({s.lastHeldMs, {key.first, key.second, s.held}});
            s.lastSentMs = nowMs;
            s.held = 0;
        }
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Due> out;
    out.reserve(due.size());
    for (const auto& d : due) {
        out.push_back(d.second);
    }
    return out;
}

std::int64_t CWarnRateLimit::NextDue() const {
    std::int64_t next = -1;
    for (const auto& [key, s] : m_states) {
        if (s.held > 0 && (next < 0 || s.lastSentMs + m_intervalMs < next)) {
            next = s.lastSentMs + m_intervalMs;
        }
    }
    return next;
}
