// CCrisisManager: the service's member of the channel "Global\\Ampwarden".
// OnReceive walks each group item by item, in order, on the engine's thread:
// it writes settings groups back to the settings file on their closing item,
// sets the console's logon start, decides from the CRISIS settings whether a
// crisis event starts, restarts or cancels the shutdown countdown, and hands
// everything that touches the service window to it as a window message
// (servicemessages.h). It never waits on the window, except for item 2048
// (quit), which it sends to the window as its "&Quit..." command.
//
// The countdown follows the crisis whose countdown ends first among those
// that are on, switched on and not refused: a newer crisis takes it when its
// shutdown would come no later than the running one's (it then counts its
// own delay from now); otherwise it is kept and takes the countdown over
// when it becomes the first to end (the older one clears, is switched off,
// or a delay changes), with the time it has left from its own start. The
// start time published is always the owner's, so that the session agent
// shows the same countdown. A refusal (1084) covers every crisis on at that
// moment; one that begins later counts down as usual (crisisstate.h). With
// each start time goes the owner, and -1 when the countdown is cancelled.
//
// A crisis that was already on when the warning engine started (item 271: a
// restart during a mains failure) is counted down as one that begins, from
// the start time the channel still holds for it when its countdown would
// still be running, otherwise from now; nobody is warned again.
//
// Any member of the group may send 259 or 271: with a crisis check set (the
// service sets one that asks the UPS module for its latest reading), a
// crisis begins only when the check says its condition holds; otherwise the
// item is refused and logged with the process id its sender gave. While the
// module has not read that part of the UPS's state yet (a restart: the
// channel still holds the run before's values), the item waits for its
// reading, which then decides.
//
// Hooks and seams are set before InitEngine; the hooks run on the engine's
// thread and must not block on the window.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "awservice/crisisstate.h"
#include "awservice/servicemessages.h"
#include "awservice/shutdownsequence.h"
#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "contracts/ovlmsg.h"
#include "crisis/crisisconditions.h"
#include "ovapi/platforminfo.h"
#include "ovwnd/ovmsgwindow.h"

class AW_EXPORT CCrisisManager : public COvLMsg {
public:
    // window: the service window that gets the messages (may be null: they
    // are then dropped).
    explicit CCrisisManager(COvMsgWindow* window);
    ~CCrisisManager() override;

    void OnReceive(COvfDataGroup* group, UINT flags) override;

    // The closing type: 0 power off, any other value hibernate.
    int GetCloseType() const { return m_closeType.load(); }
    void SetCloseType(int closeType) { m_closeType.store(closeType); }
    // The event whose countdown runs, -1 when none.
    int GetCurrentEvent() const { return m_currentEvent.load(); }
    // When the UPS module last told its reading count (item 574), in
    // milliseconds of the steady clock; -1 before the first.
    long long LastReadingMs() const { return m_lastReadingMs.load(); }

    // Item 270: history recording changed; the window restarts its timer.
    void SetHistoryTimerHook(std::function<void()> hook) { m_historyHook = std::move(hook); }
    // Item 568: 1 show the disconnected tray icon, 0 the connected one.
    void SetTrayIconHook(std::function<void(int)> hook) { m_trayHook = std::move(hook); }
    // Item 775 on systems before version 6: show the About box.
    void SetAboutHook(std::function<void()> hook) { m_aboutHook = std::move(hook); }
    // Whether the condition of a crisis event holds now, nothing while it
    // cannot be told yet (called on the engine's thread); unset: every 259
    // and 271 is taken at its word.
    using CrisisCheck = std::function<std::optional<bool>(UINT event)>;
    void SetCrisisCheck(CrisisCheck check) { m_crisisCheck = std::move(check); }

    // Seams: the local time of day in seconds after midnight (published);
    // a monotonic clock in milliseconds (how long each crisis has been on);
    // the 1000 ms wait after item 269; the settings file (default: the one
    // of the program directory, looked up at each use); the autostart
    // directory (default: logonstart.h's); the platform's answers.
    void SetTimeOfDay(std::function<int()> timeOfDay) { m_timeOfDay = std::move(timeOfDay); }
    void SetClock(std::function<long long()> nowMs) { m_nowMs = std::move(nowMs); }
    void SetSleeper(std::function<void(int)> sleeper) { m_sleep = std::move(sleeper); }
    void SetSettingsFile(std::string file) { m_settingsFile = std::move(file); }
    void SetAutostartDirectory(std::string dir) { m_autostartDir = std::move(dir); }
    void SetPlatform(const PlatformInfo& platform) { m_platform = platform; }

    // The shutdown sequence, run on the window's thread when a countdown
    // runs out (with this member's stored values and closing type).
    CShutdownSequence& Sequence() { return m_sequence; }
    int Shutdown() { return m_sequence.Run(); }

    // The local time of day in seconds after midnight.
    static int LocalTimeOfDay();

private:
    void HandleItem(UINT id, const COvfData& item);
    void WriteBack(UINT command);
    void EventWarned(UINT event);
    // The warning engine found the crisis on at its start (item 271).
    void FoundOnAtStart(const CrisisCondition& on);
    // Item (259 or 271) for a crisis: acted on when the check confirms it,
    // refused (logged) when it does not, kept for the module's reading when
    // it cannot tell yet.
    void CrisisItem(UINT item, const CrisisCondition& crisis);
    void ActOn(UINT item, const CrisisCondition& crisis);
    // The kept items that the module's reading now decides.
    void DecideUnchecked();
    // The crisis that owns the countdown, or nullptr.
    const CrisisCondition* Owner() const;
    // A crisis began at startMs (time of day startTimeOfDay): it is kept, and
    // takes the countdown unless the running one ends sooner.
    void CrisisBegun(const CrisisCondition& begun, long long startMs, int startTimeOfDay);
    // The condition owns the countdown, of seconds from its start.
    void TakeCountdown(const CrisisCondition& condition, int seconds);
    // The delay item of changed came with that value.
    void DelayChanged(const CrisisCondition& changed, UINT delay);
    // The crisis that owned the countdown ended: the next to end takes it.
    void CrisisEnded(UINT event);
    // The owner's start time and the owner (kItemCountdownOwner), in one
    // group; and the owner -1 when no countdown runs.
    void PublishStartTime(const CrisisCondition& condition, int timeOfDay);
    void PublishNoCountdown();
    void PostToWindow(UINT msg, WPARAM wParam, LPARAM lParam);
    void StartCountdown(int seconds, UINT event);
    void CancelCountdown(WPARAM why = kCountdownCancelOver);
    void Quit();
    std::string SettingsFile() const;

    COvMsgWindow* m_pWindow;
    std::atomic<int> m_closeType{0};
    std::atomic<int> m_currentEvent{-1};
    COvfDataGroup m_publish;  // start-time items, engine thread only
    std::function<void()> m_historyHook;
    std::function<void(int)> m_trayHook;
    std::function<void()> m_aboutHook;
    CrisisCheck m_crisisCheck;
    struct Unchecked {
        UINT item;
        UINT event;
        unsigned pid;
    };
    std::vector<Unchecked> m_unchecked;  // engine thread only
    std::function<int()> m_timeOfDay;
    std::function<long long()> m_nowMs;
    CCrisisState m_crises;  // engine thread only
    std::function<void(int)> m_sleep;
    std::string m_settingsFile;
    std::string m_autostartDir;
    PlatformInfo m_platform;
    std::atomic<bool> m_leaving{false};
    std::atomic<bool> m_quitInFlight{false};
    std::atomic<long long> m_lastReadingMs{-1};
    CShutdownSequence m_sequence;
};
