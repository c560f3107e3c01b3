// The thread of the held warnings.
#include "gwwarn/warnduetimer.h"

#include <algorithm>
#include <chrono>

CWarnDueTimer::CWarnDueTimer(Clock clock, Check check)
    : m_clock(std::move(clock)), m_check(std::move(check)) {}

CWarnDueTimer::~CWarnDueTimer() {
    Stop();
}

int CWarnDueTimer::Start() {
    return CreateThread(0);
}

void CWarnDueTimer::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_woken = true;
    }
    m_changed.notify_all();
}

void CWarnDueTimer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    ShutdownThread();
}

int CWarnDueTimer::Run() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping) {
            return 0;
        }
        m_woken = false;
    }
    const std::int64_t next = m_check();
    std::unique_lock<std::mutex> lock(m_lock);
    auto wake = [this] { return m_woken || m_stopping; };
    if (next < 0) {
        m_changed.wait(lock, wake);
    } else {
        const std::int64_t left = std::max<std::int64_t>(0, next - m_clock());
        m_changed.wait_for(lock, std::chrono::milliseconds(left), wake);
    }
    return m_stopping ? 0 : 1;
}
