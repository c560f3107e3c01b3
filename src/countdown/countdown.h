// CCountdown: the shutdown countdown as a model, driven by one-second ticks
// (a countdown driver's timer, in the service or a session agent, or a
// test's own calls).
// Opened with S seconds for an event, the first tick shows S seconds left and
// the tick that shows 0 (S + 1 seconds after opening) asks for the shutdown,
// once. Refusal stops it for good without a shutdown; hiding only hides.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "contracts/wintypes.h"

// The countdown's line before translation: "%d" takes the seconds left.
// The service's string table lists it too, for the language files.
inline constexpr const char* kCountdownLineText = "System wiil be shutdown after %d seconds";

class AW_EXPORT CCountdown {
public:
    struct TickResult {
        bool ticked = false;    // false once stopped (refused or shut down)
        std::string text;       // "[<event name>]System wiil be shutdown after N seconds"
        int progress = 0;       // progress bar position, 0 ... Seconds()
        int secondsLeft = 0;    // the number the text shows
        bool shutdown = false;  // true on the one tick that runs the shutdown
    };

    // seconds below 0 count as 0. The event's name is its text item in
    // eventNames (item id = event id), or "no Event" when it has none.
    CCountdown(int seconds, UINT event, const COvfDataGroup& eventNames);

    TickResult Tick();
    // "Do not shutdown this computer": the countdown stops, no shutdown.
    void Refuse();
    // "Hide": only the view goes; the countdown goes on.
    void Hide() { m_hidden = true; }
    // The view is back (the user asked for it after hiding it).
    void Unhide() { m_hidden = false; }

    int Seconds() const { return m_seconds; }
    UINT Event() const { return m_event; }
    const std::string& EventName() const { return m_eventName; }
    bool IsRunning() const { return m_running; }
    bool IsHidden() const { return m_hidden; }
    bool IsRefused() const { return m_refused; }

    // The text line for seconds left: "[name]" followed by the translated
    // shutdown text with its "%d" replaced by the number. Only "%d" and "%%"
    // are taken from the (translatable) text, so a language file cannot
    // smuggle other conversions into a format.
    static std::string FormatLine(const std::string& eventName, int secondsLeft);

private:
    int m_seconds;
    UINT m_event;
    std::string m_eventName;
    int m_tick = 0;
    int m_progress = 0;
    bool m_running = true;
    bool m_hidden = false;
    bool m_refused = false;
};
