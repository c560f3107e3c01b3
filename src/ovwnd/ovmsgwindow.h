// COvMsgWindow: a window that is never shown, only a target for numbered
// messages with two parameters and for timers, like the hidden windows that
// the programs use to hand work to their main thread. It lives on the thread
// that created it; that thread must run a Qt event loop (the application's,
// RunModal, or a QThread's) for posted messages and timers to arrive.
//
// Handlers run on the window's thread only. Register handlers on that thread
// before messages can arrive. Posting and sending are safe from any thread,
// also while the window is being destroyed (the message is then dropped).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "contracts/export.h"
#include "contracts/wintypes.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

class AW_EXPORT COvMsgWindow {
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;
    using TimerHandler = std::function<void(UINT)>;

    // Binds the window to the calling thread. Needs a QCoreApplication.
    COvMsgWindow();
    virtual ~COvMsgWindow();
    COvMsgWindow(const COvMsgWindow&) = delete;
    COvMsgWindow& operator=(const COvMsgWindow&) = delete;

    // Queues a message for the window's thread and returns at once. Messages
    // posted by one thread arrive in the order posted. Returns 1, or 0 when
    // the window is being destroyed.
    int PostMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // Has the message handled and returns the handler's result. From the
    // window's own thread the handler runs at once; from another thread the
    // call waits until the window's thread has handled it. Returns 0 when the
    // window goes away before handling it.
    LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // As SendMessage from another thread, but waits at most timeoutMs
    // milliseconds. Returns 1 and stores the handler's result in *result
    // (when not null) once handled; 0 on time-out or when the window went
    // away (the message may still be handled later).
    int SendMessageTimeout(UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result);

    // Starts (or restarts, when id is already running) the window timer id,
    // which then calls OnTimer(id) on the window's thread every elapseMs
    // milliseconds until KillTimer(id). Callable from any thread. Returns id,
    // or 0 when id is 0 or elapseMs is negative.
    UINT SetTimer(UINT id, int elapseMs);
    // Stops timer id. Returns 1 when it was running (always 1 from another
    // thread, where the stop is queued), 0 otherwise.
    int KillTimer(UINT id);

    // Runs a nested event loop on the window's thread until EndModal (or,
    // on the main thread, QCoreApplication::exit / quit). Returns the code
    // given to EndModal (or to exit). Must be called on the window's thread.
    // After an application quit, a run on the main thread returns -1 at once
    // until QCoreApplication::exec has run again: the program is ending.
    int RunModal();
    // Ends the innermost RunModal with code; callable from any thread. A call
    // made before RunModal starts ends it as soon as it begins its loop.
    void EndModal(int code);

    // The message's handler: replaces any earlier one for that number.
    void SetHandler(UINT msg, Handler handler);
    void SetTimerHandler(TimerHandler handler);

    // Whether the caller runs on the window's thread.
    bool IsOwnThread() const;

    // Handles pending events of the calling thread for at most maxMs
    // milliseconds (for waits that must keep the window's messages flowing).
    static void DispatchPending(int maxMs);

protected:
    // Called on the window's thread for every message. The default calls the
    // handler registered for msg and returns its result, or 0 without one.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Called on the window's thread for each tick of a timer. The default
    // calls the timer handler, if any.
    virtual void OnTimer(UINT id);

private:
    struct Impl;
    friend struct Impl;
    friend class CMsgReceiver;
    std::shared_ptr<Impl> m_pImpl;
};
