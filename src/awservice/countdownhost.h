// CCountdownHost: the service window's side of the countdown. It handles the
// window messages 5024 (replace any countdown by a new one of wParam seconds
// for event lParam) and 6024 (destroy the countdown), and runs the countdown
// with a driver (countdowndriver.h) on a 1000 ms timer. The service has no
// display: the countdown has no view here (the session agent shows it); the
// host journals it, reports its seconds left and runs the shutdown when it
// runs out.
//
// At most one countdown exists, and each asks for the shutdown at most once.
// While the shutdown sequence runs (it keeps the window's messages flowing)
// new starts and cancels are ignored: the sequence is already under way and
// cannot be undone.
#pragma once

#include <functional>

#include "awservice/servicemessages.h"
#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "countdown/countdowndriver.h"
#include "ovwnd/ovmsgwindow.h"

class AW_EXPORT CCountdownHost {
public:
    // window: the service window (handlers for 5024 and 6024 are set on it,
    // on its thread); eventNames: the event-name list (id = event, text =
    // name), kept by reference; runShutdown: the shutdown sequence.
    // tickMs is the countdown timer's period (tests slow it down to tick by
    // hand).
    CCountdownHost(COvMsgWindow& window, const COvfDataGroup& eventNames,
                   std::function<void()> runShutdown, int tickMs = 1000);
    ~CCountdownHost();
    CCountdownHost(const CCountdownHost&) = delete;
    CCountdownHost& operator=(const CCountdownHost&) = delete;

    // What the messages do, callable directly on the window's thread. A
    // countdown of 0 seconds (or less) ticks as soon as the window's queued
    // messages are handled, so its shutdown runs without a period's wait.
    void Start(int seconds, UINT event);
    void Cancel(WPARAM why = kCountdownCancelOver);
    // Told the seconds left of the running countdown: at its start, every
    // 10 s of it, and 0 when it runs out (the service tells the channel).
    void SetReport(std::function<void(int secondsLeft)> report) { m_report = std::move(report); }

    // The running countdown: its ticks, its window's buttons (refuse,
    // hide), the current model and the last tick. Starts and cancels go
    // through the host.
    CCountdownDriver& Driver() { return m_driver; }
    const CCountdownDriver& Driver() const { return m_driver; }
    bool ShutdownRunning() const { return m_inShutdown; }

private:
    void Ticked(const CCountdown::TickResult& tick);
    void RanOut(const CCountdown& countdown);

    COvMsgWindow& m_window;
    std::function<void()> m_runShutdown;
    std::function<void(int)> m_report;
    CCountdownDriver m_driver;
    bool m_inShutdown = false;
};
