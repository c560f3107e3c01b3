// A channel worker's queue.
#include "gwwarn/warnqueue.h"

#include <chrono>

std::size_t CWarnQueue::Push(std::unique_ptr<CWarnRequest> request) {
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        while (m_requests.size() >= kLimit) {
            m_requests.pop_front();
            ++dropped;
        }
        m_requests.push_back(std::move(request));
    }
    m_changed.notify_all();
    return dropped;
}

std::unique_ptr<CWarnRequest> CWarnQueue::Take() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_requests.empty()) {
        return nullptr;
    }
    std::unique_ptr<CWarnRequest> request = std::move(m_requests.front());
    m_requests.pop_front();
    return request;
}

bool CWarnQueue::WaitForRequest(int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    auto ready = [this] { return !m_requests.empty() || m_woken; };
    if (ms < 0) {
        m_changed.wait(lock, ready);
    } else {
        m_changed.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }
    return !m_requests.empty();
}

void CWarnQueue::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_woken = true;
    }
    m_changed.notify_all();
}

void CWarnQueue::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.clear();
}

std::size_t CWarnQueue::Size() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests.size();
}
