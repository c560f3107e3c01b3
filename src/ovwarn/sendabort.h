// CSendAbort: how another thread ends a send that is under way. A channel
// worker that must stop does not wait for a server or a modem that stopped
// answering, and its thread is never cancelled inside a library: Abort
// makes every send registered here give up at once (a transfer shuts its
// sockets, so that the library's own waits end) and every later one fail
// before it begins.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "contracts/export.h"

class AW_EXPORT CSendAbort {
public:
    // Any thread: marks this handle aborted and runs the stop function of
    // every send registered now. For good: a handle is not reset.
    void Abort();
    bool Aborted() const;

    // The send under way registers how it is ended; when the handle is
    // already aborted the function runs at once. The id is for Unregister,
    // after which the function is never run (Unregister waits for an Abort
    // that is running it).
    int Register(std::function<void()> stop);
    void Unregister(int id);

private:
    mutable std::mutex m_lock;
    bool m_aborted = false;
    int m_nextId = 1;
    std::map<int, std::function<void()>> m_stops;
};
