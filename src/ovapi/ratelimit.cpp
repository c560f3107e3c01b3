// The rate limit of what a flapping line repeats.
#include "ovapi/ratelimit.h"

#include <algorithm>

CRateLimit::CRateLimit(int intervalSeconds) {
    SetInterval(intervalSeconds);
}

void CRateLimit::SetInterval(int intervalSeconds) {
    m_intervalMs = static_cast<std::int64_t>(std::max(0, intervalSeconds)) * 1000;
}

bool CRateLimit::Admit(int eventId, int kind, std::int64_t nowMs, int* count) {
    auto [it, first] = m_states.try_emplace({eventId, kind});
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

std::vector<CRateLimit::Due> CRateLimit::TakeDue(std::int64_t nowMs) {
    return Take(nowMs, false);
}

std::vector<CRateLimit::Due> CRateLimit::TakeHeld(std::int64_t nowMs) {
    return Take(nowMs, true);
}

std::vector<CRateLimit::Due> CRateLimit::Take(std::int64_t nowMs, bool all) {
    // A held one that came before one that is due goes with it, due or not:
    // told later, it would be the reader's last word on a state the line
    // has left (the mains back, when they failed again after).
    std::int64_t upTo = -1;
    for (const auto& [key, s] : m_states) {
        if (s.held > 0 && (all || nowMs - s.lastSentMs >= m_intervalMs)) {
            upTo = std::max(upTo, s.lastHeldMs);
        }
    }
    std::vector<std::pair<std::int64_t, Due>> due;
    for (auto& [key, s] : m_states) {
        if (s.held > 0 && upTo >= 0 && s.lastHeldMs <= upTo) {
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

std::int64_t CRateLimit::NextDue() const {
    std::int64_t next = -1;
    for (const auto& [key, s] : m_states) {
        if (s.held > 0 && (next < 0 || s.lastSentMs + m_intervalMs < next)) {
            next = s.lastSentMs + m_intervalMs;
        }
    }
    return next;
}
