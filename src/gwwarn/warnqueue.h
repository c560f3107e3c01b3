// CWarnQueue: the first-in first-out queue of one channel worker, guarded by
// its own lock. It holds at most 20 requests: appending to a queue of 20 or
// more first drops the oldest so that 19 remain, so a channel that cannot
// keep up sends the newest warnings rather than stale ones.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "contracts/export.h"
#include "gwwarn/warnrequest.h"

class AW_EXPORT CWarnQueue {
public:
    static constexpr std::size_t kLimit = 20;

    // Appends; returns how many old requests were dropped.
    std::size_t Push(std::unique_ptr<CWarnRequest> request);
    // The oldest request, or null when none waits.
    std::unique_ptr<CWarnRequest> Take();
    // Waits up to ms (negative: without limit) until a request waits or
    // Wake is called; true when a request waits.
    bool WaitForRequest(int ms);
    // Ends every wait now and from then on (the worker is stopping).
    void Wake();
    // Frees every queued request.
    void Clear();
    std::size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<CWarnRequest>> m_requests;
    bool m_woken = false;
};
