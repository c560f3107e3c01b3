// CAgentCountdown: the countdown window's model on the session agent's
// side: the service's countdown (awservice/countdown.h) driven by a 1000 ms
// timer of the agent's window. When it runs out the window only closes; the
// service shuts the computer down. At most one exists; a new start
// replaces it.
#pragma once

#include <functional>
#include <memory>

#include "awservice/countdown.h"
#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "ovwnd/ovmsgwindow.h"

class AW_EXPORT CAgentCountdown {
public:
    struct Listener {
        std::function<void(const CCountdown&)> opened;  // show, on top, centred
        std::function<void(const CCountdown::TickResult&)> ticked;
        std::function<void()> closed;  // ran out, refused, cancelled or replaced
        std::function<void()> hidden;
        std::function<void()> unhidden;
    };

    // eventNames: id = event, text = name; kept by reference.
    CAgentCountdown(const COvfDataGroup& eventNames, Listener listener, int tickMs = 1000);
    ~CAgentCountdown();

    void Start(int seconds, UINT event);
    void Cancel();
    void Tick();
    // The buttons: refusal ends it (the caller sends 1084), hiding only hides.
    void Refuse();
    void Hide();
    // Shows it again after Hide; nothing when none runs.
    void Unhide();

    const CCountdown* Current() const;
    const CCountdown::TickResult& LastTick() const { return m_lastTick; }

private:
    void Close();

    const COvfDataGroup& m_eventNames;
    Listener m_listener;
    int m_tickMs;
    std::unique_ptr<CCountdown> m_pModel;
    std::unique_ptr<COvMsgWindow> m_pTimer;
    CCountdown::TickResult m_lastTick;
};
