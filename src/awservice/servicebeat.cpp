// The service's heartbeat.
#include "awservice/servicebeat.h"

#include <chrono>
#include <climits>

#include "contracts/items.h"

CServiceBeat::CServiceBeat(std::function<void(const COvfDataGroup&)> send)
    : m_send(std::move(send)) {}

CServiceBeat::~CServiceBeat() {
    KeepBeating(false);
}

void CServiceBeat::Beat() {
    int count = m_count.load();
    int next = 0;
    do {
        next = count == INT_MAX ? 0 : count + 1;
    } while (!m_count.compare_exchange_weak(count, next));
    COvfDataGroup group;
    group.Add(next, kItemServiceBeat);
    m_send(group);
}

void CServiceBeat::BeatUnlessRead(long long lastReadingMs) {
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    if (lastReadingMs < 0 || now - lastReadingMs >= kReadingStandsInMs) {
        Beat();
    }
}

void CServiceBeat::KeepBeating(bool on) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (on == m_helperOn) {
        return;
    }
    m_helperOn = on;
    if (on) {
        m_helper = std::thread([this] {
            std::unique_lock<std::mutex> wait(m_lock);
            while (!m_wake.wait_for(wait, std::chrono::milliseconds(kIntervalMs),
                                    [this] { return !m_helperOn; })) {
                wait.unlock();
                Beat();
                wait.lock();
            }
        });
        return;
    }
    lock.unlock();
    m_wake.notify_all();
    if (m_helper.joinable()) {
        m_helper.join();
    }
}
