// CWarnDueTimer: the warning engine's thread for the warnings that the rate
// limit held back (ovapi/ratelimit.h): it runs the engine's check when the
// next held warning falls due, and again whenever the engine holds another
// one back. The check sends what is due and returns when the next falls
// due (on the engine's clock, milliseconds; -1: nothing is held).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "contracts/export.h"
#include "ovthread/ovthread.h"

class AW_EXPORT CWarnDueTimer : public COvThread {
public:
    using Clock = std::function<std::int64_t()>;
    using Check = std::function<std::int64_t()>;
    CWarnDueTimer(Clock clock, Check check);
    // Stops as Stop does.
    ~CWarnDueTimer() override;

    // Starts the thread: 1, or 0.
    int Start();
    // A warning was held back: look at the due time again.
    void Wake();
    // Ends the thread (never from inside the check).
    void Stop();

protected:
    int Run() override;

private:
    Clock m_clock;
    Check m_check;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_woken = false;
    bool m_stopping = false;
};
