// CServiceDbWorker: the thread that does the service's database work, so
// that the service window's thread, which drives the countdown and the
// shutdown sequence, never waits on the database (a busy one makes each
// statement wait up to 10 s). Jobs run one at a time, in the order posted:
// connecting, the event names, the default sounds, history rows, the daily
// removal of old history and the schedule table's reloads. A job that has
// an answer for the window posts it there itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "contracts/export.h"
#include "ovthread/ovthread.h"

class AW_EXPORT CServiceDbWorker : public COvThread {
public:
    using Job = std::function<void()>;

    CServiceDbWorker() = default;
    // Stops as Stop does.
    ~CServiceDbWorker() override;

    // Starts the thread: 1, or 0 (logged; jobs then wait for nothing).
    int Start();
    // Queues a job (dropped once Stop was called).
    void Post(Job job);
    // The job under way ends; those still queued are dropped.
    void Stop();
    // Jobs queued or under way.
    std::size_t Pending() const;

protected:
    int Run() override;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_running = false;  // a job is under way
    bool m_stopping = false;
};
