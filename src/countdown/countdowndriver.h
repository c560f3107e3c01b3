// CCountdownDriver: runs the countdown model (countdown.h) on a window timer
// of its own, one tick a period, and tells a listener what happens. The
// service's countdown host and the session agent's window both drive their
// countdown with it: the service runs the shutdown when it runs out, the
// agent only shows it.
//
// At most one countdown runs; a new start replaces it. The timer belongs to
// the thread of the first Start, and every call comes on that thread.
#pragma once

#include <functional>
#include <memory>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "countdown/countdown.h"

class COvMsgWindow;

class AW_EXPORT CCountdownDriver {
public:
    // Each member may be empty.
    struct Listener {
        std::function<void(const CCountdown&)> opened;
        std::function<void(const CCountdown::TickResult&)> ticked;
        // The countdown went: ran out, refused, cancelled or replaced.
        std::function<void()> closed;
        // It ran out: told after closed, with the countdown that did (no
        // longer Current(), its timer stopped).
        std::function<void(const CCountdown&)> ranOut;
        std::function<void()> hidden;
        std::function<void()> unhidden;
    };
    struct Timing {
        int tickMs = 1000;  // the period (tests slow it down to tick by hand)
        // A countdown of 0 seconds (or less) ticks as soon as the thread's
        // queued messages are handled, rather than after a period.
        bool zeroTicksAtOnce = false;
    };

    // eventNames: id = event, text = name; kept by reference.
    CCountdownDriver(const COvfDataGroup& eventNames, Listener listener, Timing timing);
    ~CCountdownDriver();
    CCountdownDriver(const CCountdownDriver&) = delete;
    CCountdownDriver& operator=(const CCountdownDriver&) = delete;

    void Start(int seconds, UINT event);
    void Cancel();
    // One tick of the running countdown (what the timer calls).
    void Tick();
    // The countdown window's buttons: refusal ends it without a shutdown,
    // hiding only hides.
    void Refuse();
    void Hide();
    // Shows it again after Hide; nothing when none runs.
    void Unhide();

    // The running countdown, or nullptr.
    const CCountdown* Current() const { return m_pModel.get(); }
    // The text and progress of the last tick.
    const CCountdown::TickResult& LastTick() const { return m_lastTick; }

private:
    // Ends the running countdown; the model goes to the caller.
    std::unique_ptr<CCountdown> Close();

    const COvfDataGroup& m_eventNames;
    Listener m_listener;
    Timing m_timing;
    std::unique_ptr<CCountdown> m_pModel;
    std::unique_ptr<COvMsgWindow> m_pTimer;
    CCountdown::TickResult m_lastTick;
};
