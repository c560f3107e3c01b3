// CServiceBeat: the service's heartbeat on its channel (kItemServiceBeat),
// so that the console and the session agent tell a service that hangs
// (stopped, deadlocked: its running marker stays held) from one that
// speaks. The main loop beats once a second while it monitors the UPS,
// unless the UPS module told a reading count (kItemReadings) just before:
// the console and the agent take a reading as the same sign of life, so
// while readings flow (once a second when the UPS is polled continuously)
// the beat adds no group to the channel and wakes nobody. A shutdown
// sequence, which holds the main loop on purpose, keeps beating on a helper
// thread meanwhile, as the watchdog pings do.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"

class AW_EXPORT CServiceBeat {
public:
    static constexpr int kIntervalMs = 1000;
    // A reading told this recently stands in for a beat.
    static constexpr long long kReadingStandsInMs = 1500;

    // send publishes one group on the channel; any thread may call it.
    explicit CServiceBeat(std::function<void(const COvfDataGroup&)> send);
    ~CServiceBeat();  // stops the helper
    CServiceBeat(const CServiceBeat&) = delete;
    CServiceBeat& operator=(const CServiceBeat&) = delete;

    // One beat now (any thread).
    void Beat();
    // One beat now unless a reading told at lastReadingMs (steady clock,
    // milliseconds; -1 for none) stands in for it.
    void BeatUnlessRead(long long lastReadingMs);
    // While on, the helper beats every kIntervalMs; called from one thread
    // (the main loop).
    void KeepBeating(bool on);
    int Count() const { return m_count.load(); }

private:
    std::function<void(const COvfDataGroup&)> m_send;
    std::atomic<int> m_count{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_helperOn = false;
    std::thread m_helper;
};
