// Ending sends from another thread.
#include "ovwarn/sendabort.h"

void CSendAbort::Abort() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_aborted = true;
    for (auto& entry : m_stops) {
        entry.second();
    }
}

bool CSendAbort::Aborted() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_aborted;
}

int CSendAbort::Register(std::function<void()> stop) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_aborted) {
        stop();
    }
    const int id = m_nextId++;
    m_stops.emplace(id, std::move(stop));
    return id;
}

void CSendAbort::Unregister(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stops.erase(id);
}
