// The connection table of the network UPS server.
#include "gwcomm/upsserverclients.h"

#include <algorithm>

#include "gwcomm/netsocket.h"

CUpsServerClients::CUpsServerClients(const Limits& limits) : m_limits(limits) {
    m_limits.maxClients = std::max(1, m_limits.maxClients);
    m_limits.maxWaitingPerAddress = std::max(1, m_limits.maxWaitingPerAddress);
    m_limits.idleMs = std::max(1, m_limits.idleMs);
    // Waiting to log in never outlasts the idle time of those that did.
    m_limits.loginTimeoutMs = std::clamp(m_limits.loginTimeoutMs, 1, m_limits.idleMs);
}

CUpsServerClients::~CUpsServerClients() = default;

UpsServerClient* CUpsServerClients::Admit(int fd, const NetAddress& peer, std::int64_t now) {
    // One address holds only a few waiting places: one of its own gives
    // way, so a flood from one address cannot crowd the table, and a
    // computer that comes back after leaving half-open connections behind
    // still gets in.
    auto from = m_waitingFrom.find(peer);
    if (from != m_waitingFrom.end() && from->second >= m_limits.maxWaitingPerAddress) {
        UpsServerClient* own = GiveWay(&peer);
        if (own == nullptr) {
            return nullptr;  // every one of them is logging in
        }
        Retire(*own, "too many connections from its address that have not logged in");
    }
    if (m_count >= m_limits.maxClients) {
        UpsServerClient* other = GiveWay(nullptr);
        if (other == nullptr) {
            return nullptr;
        }
        Retire(*other, other->sentAnything
                           ? "the server is full: a connection of a busy address not logged in"
                           : "the server is full: the oldest connection that sent nothing");
    }
    auto owned = std::make_unique<UpsServerClient>(m_limits.maxLine);
    UpsServerClient* c = owned.get();
    c->fd = fd;
    c->peer = peer;
    c->address = FormatAddress(peer);
    c->connectedAt = now;
    c->lastActivity = now;
    m_all.push_back(std::move(owned));
    c->queueIt = m_waiting.insert(m_waiting.end(), c);
    c->inWaiting = true;
    ++m_waitingFrom[peer];
    ++m_countFrom[peer];
    ++m_count;
    return c;
}

UpsServerClient* CUpsServerClients::GiveWay(const NetAddress* peer) const {
    UpsServerClient* busiest = nullptr;
    int busiestCount = 0;
    for (UpsServerClient* c : m_waiting) {  // oldest first
        if (peer != nullptr && c->peer != *peer) {
            continue;
        }
        if (!c->sentAnything) {
            return c;
        }
        if (c->LoggingIn()) {
            continue;
        }
        const auto count = m_countFrom.find(c->peer);
        const int n = count == m_countFrom.end() ? 0 : count->second;
        if (busiest == nullptr || n > busiestCount) {
            busiest = c;
            busiestCount = n;
        }
    }
    return busiest;
}

void CUpsServerClients::Unqueue(UpsServerClient& c) {
    if (c.inWaiting) {
        m_waiting.erase(c.queueIt);
        c.inWaiting = false;
        auto from = m_waitingFrom.find(c.peer);
        if (from != m_waitingFrom.end() && --from->second <= 0) {
            m_waitingFrom.erase(from);
        }
    } else {
        m_known.erase(c.queueIt);
    }
}

void CUpsServerClients::Authenticated(UpsServerClient& c, std::int64_t now) {
    if (c.retired || !c.inWaiting) {
        return;
    }
    Unqueue(c);
    c.lastActivity = now;
    c.queueIt = m_known.insert(m_known.end(), &c);
}

void CUpsServerClients::Activity(UpsServerClient& c, std::int64_t now) {
    if (c.retired) {
        return;
    }
    c.sentAnything = true;
    c.lastActivity = now;
    if (!c.inWaiting) {
        // The most recently active go to the back, so the front is always
        // the next one whose idle time runs out.
        m_known.splice(m_known.end(), m_known, c.queueIt);
    }
}

void CUpsServerClients::Hold(UpsServerClient& c, std::int64_t until) {
    if (c.retired) {
        return;
    }
    Unhold(c);
    c.heldUntil = until;
    auto at = std::find_if(m_held.begin(), m_held.end(),
                           [until](const UpsServerClient* h) { return h->heldUntil > until; });
    c.heldIt = m_held.insert(at, &c);
    c.held = true;
}

void CUpsServerClients::Unhold(UpsServerClient& c) {
    if (c.held) {
        m_held.erase(c.heldIt);
        c.held = false;
    }
}

std::vector<UpsServerClient*> CUpsServerClients::TakeDueHeld(std::int64_t now) {
    std::vector<UpsServerClient*> due;
    while (!m_held.empty() && m_held.front()->heldUntil <= now) {
        due.push_back(m_held.front());
        Unhold(*m_held.front());
    }
    return due;
}

void CUpsServerClients::SetLoggedIn(UpsServerClient& c, bool loggedIn) {
    if (c.retired || c.loggedIn == loggedIn) {
        return;
    }
    c.loggedIn = loggedIn;
    m_loggedIn += loggedIn ? 1 : -1;
}

void CUpsServerClients::Retire(UpsServerClient& c, const char* reason) {
    if (c.retired) {
        return;
    }
    Unqueue(c);
    Unhold(c);
    if (auto from = m_countFrom.find(c.peer); from != m_countFrom.end() && --from->second <= 0) {
        m_countFrom.erase(from);
    }
    if (c.loggedIn) {
        --m_loggedIn;
    }
    c.retired = true;
    c.retireReason = reason;
    --m_count;
    ++m_retired;
}

void CUpsServerClients::Expire(std::int64_t now) {
    while (!m_waiting.empty() && now - m_waiting.front()->connectedAt >= m_limits.loginTimeoutMs) {
        Retire(*m_waiting.front(), "did not log in in time");
    }
    while (!m_known.empty() && now - m_known.front()->lastActivity >= m_limits.idleMs) {
        Retire(*m_known.front(), "idle too long");
    }
}

std::int64_t CUpsServerClients::NextDeadline() const {
    std::int64_t next = -1;
    if (!m_waiting.empty()) {
        next = m_waiting.front()->connectedAt + m_limits.loginTimeoutMs;
    }
    if (!m_known.empty()) {
        const std::int64_t idle = m_known.front()->lastActivity + m_limits.idleMs;
        next = next < 0 ? idle : std::min(next, idle);
    }
    if (!m_held.empty()) {
        const std::int64_t held = m_held.front()->heldUntil;
        next = next < 0 ? held : std::min(next, held);
    }
    return next;
}

void CUpsServerClients::Sweep(const std::function<void(UpsServerClient&)>& close) {
    if (m_retired == 0) {
        return;
    }
    for (auto it = m_all.begin(); it != m_all.end();) {
        if ((*it)->retired) {
            close(**it);
            it = m_all.erase(it);
        } else {
            ++it;
        }
    }
    m_retired = 0;
}

void CUpsServerClients::ForEach(const std::function<void(UpsServerClient&)>& f) const {
    for (const auto& c : m_all) {
        if (!c->retired) {
            f(*c);
        }
    }
}
