// The network UPS server's brake on guessed passwords.
#include "gwcomm/loginguard.h"

#include <algorithm>

CLoginGuard::CLoginGuard(const Limits& limits) : m_limits(limits) {
    m_limits.firstDelayMs = std::max(0, m_limits.firstDelayMs);
    m_limits.maxDelayMs = std::max(m_limits.firstDelayMs, m_limits.maxDelayMs);
    m_limits.blockAfter = std::max(0, m_limits.blockAfter);
    m_limits.blockMs = std::max(1, m_limits.blockMs);
}

bool CLoginGuard::Blocked(const NetAddress& peer, std::int64_t now) const {
    const auto it = m_records.find(peer);
    return it != m_records.end() && now < it->second.blockedUntil;
}

std::int64_t CLoginGuard::NextTry(const NetAddress& peer) const {
    const auto it = m_records.find(peer);
    return it == m_records.end() ? 0 : std::max(it->second.nextTry, it->second.blockedUntil);
}

bool CLoginGuard::Failed(const NetAddress& peer, std::int64_t now) {
    auto it = m_records.find(peer);
    if (it == m_records.end()) {
        MakeRoom(now);
        it = m_records.emplace(peer, Record{}).first;
    }
    Record& r = it->second;
    if (r.failures > 0 && now - r.last >= m_limits.blockMs && now >= r.blockedUntil) {
        r = Record{};  // long quiet: a fresh start
    }
    ++r.failures;
    r.last = now;
    // 1, 2, 4 ... times the first delay, up to the longest.
    std::int64_t delay = m_limits.firstDelayMs;
    for (int i = 1; i < r.failures && delay < m_limits.maxDelayMs; ++i) {
        delay *= 2;
    }
    r.nextTry = now + std::min<std::int64_t>(delay, m_limits.maxDelayMs);
    if (m_limits.blockAfter > 0 && r.failures >= m_limits.blockAfter) {
        r.blockedUntil = now + m_limits.blockMs;
        r.failures = 0;  // after the block, the count starts again
        return true;
    }
    return false;
}

void CLoginGuard::Succeeded(const NetAddress& peer) {
    m_records.erase(peer);
}

void CLoginGuard::MakeRoom(std::int64_t now) {
    if (m_records.size() < kMaxRecords) {
        return;
    }
    // What has gone quiet counts no more; then, if still full, the oldest
    // failure that blocks nothing.
    std::erase_if(m_records, [&](const auto& entry) {
        const Record& r = entry.second;
        return now >= r.blockedUntil && now - r.last >= m_limits.blockMs;
    });
    if (m_records.size() < kMaxRecords) {
        return;
    }
    auto oldest = m_records.end();
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (now >= it->second.blockedUntil &&
            (oldest == m_records.end() || it->second.last < oldest->second.last)) {
            oldest = it;
        }
    }
    m_records.erase(oldest != m_records.end() ? oldest : m_records.begin());
}
