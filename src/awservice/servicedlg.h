// CServiceDlg: the service's hidden window. Its modal loop is the program's
// main loop; it owns the channel member (the crisis manager), the database,
// the countdown, the warning engine and the UPS module, the schedule runner
// and the history timer.
//
// Opening, in this order (a step that fails stops the opening and leaves
// the window running without the later steps; each failure is logged):
//   1, 2  the system menu and the tray icon: the session agent shows them
//   3   "Enable software" into the result log
//   4   the crisis manager joins the channel
//   5   whether the settings file exists is noted
//   6   the database is connected and the event names are read; when it
//       cannot be, this step is tried again later (after 5 s, the pause
//       doubling up to 60 s) and the opening goes on from here once it
//       succeeds: a database locked or missing at start must not leave the
//       UPS unwatched until someone restarts the service
//   7   without a settings file: the defaults are written and the default
//       sound descriptions restored
//   8   every setting is published
//   10  the indications 560-567 the channel does not hold, at 0; then
//   9   the warning engine, so that it never takes them for a reading;
//   11  the UPS module
//   12  the schedule runner, 13 the history timer
//   14  "appinfo" (systems before version 6 only)
//   15  the tray refresh timer: the session agent's; here the watchdog
//       timer instead, and the daily removal of old history
// Quit (the "&Quit..." command 40004, item 2048, the shell's stop event):
// item 2048 = 1 goes out (with the countdown's owner -1: no countdown runs
// once the service is gone), "Log out software" into the result log, the loop
// ends. A quit that comes while the shutdown sequence runs waits for the
// sequence to make its power-off request. The window then tears down in the
// order of its destructor.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "awservice/countdownhost.h"
#include "awservice/crisismanager.h"
#include "awservice/historyrecorder.h"
#include "awservice/schedulerunner.h"
#include "awservice/servicedatabase.h"
#include "contracts/channels.h"
#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "ovwnd/ovmsgwindow.h"

class AW_EXPORT CServiceDlg : public COvMsgWindow {
public:
    // A component the window owns and deletes in its order; null: the
    // component could not be constructed.
    using Part = std::shared_ptr<void>;

    struct Options {
        std::string channel = kMainChannelName;
        // Step 9: the warning engine, created and initialised (default: the
        // real one on the channel).
        std::function<Part()> createWarn;
        // Step 11: the UPS module, created and initialised (default: the
        // real one on the channel).
        std::function<Part()> createComm;
        // The schedule runner's clock (default: the system's).
        CScheduleRunner::Clock clock;
        int countdownTickMs = 1000;
        // Called with the crisis manager before it joins the channel (tests
        // set the shutdown sequence's timing here).
        std::function<void(CCrisisManager&)> prepareManager;
        // The pause before the database is tried again after the first
        // failure, doubling after each further one up to the longest (ms).
        int databaseRetryMs = 5000;
        int databaseRetryMaxMs = 60000;
    };

    // Where the opening stopped. kDatabaseFailed: waiting for the database,
    // which is tried again; the opening may still complete.
    enum class Opened { kNotYet, kChannelFailed, kDatabaseFailed, kComplete };

    CServiceDlg();
    explicit CServiceDlg(Options options);
    // Tears down: the countdown, the UPS module, the warning engine, the
    // schedule runner, timer 1, the database, the crisis manager, the
    // remaining timers, then the window.
    ~CServiceDlg() override;

    // Opens and runs the modal loop until the quit. Returns 0.
    int DoModal();
    // The opening steps alone (DoModal runs them first). When the database
    // fails, the rest of the opening waits for the retry timer, which only
    // the modal loop runs.
    Opened Open();

    // Asks for the quit from any thread, as the "&Quit..." command does.
    void PostQuit();

    // Hooks, run on the window's thread: after the opening (the shell
    // reports READY=1); at the quit (STOPPING=1); when a quit waits for the
    // shutdown sequence (the shell asks for more stop time).
    void SetOpenedHook(std::function<void()> hook) { m_openedHook = std::move(hook); }
    void SetQuitHook(std::function<void()> hook) { m_quitHook = std::move(hook); }
    void SetQuitDeferredHook(std::function<void()> hook) { m_deferredHook = std::move(hook); }
    // The watchdog: notify every intervalMs from the loop (0: none);
    // keepAlive(true) while the shutdown sequence holds the loop on purpose.
    void SetWatchdog(int intervalMs, std::function<void()> notify,
                     std::function<void(bool)> keepAlive);

    // State, for the program's log and for tests.
    Opened OpenState() const { return m_opened; }
    CCrisisManager* CrisisManager() { return m_pCrisisManager.get(); }
    CCountdownHost* Countdown() { return m_pCountdownHost.get(); }
    CScheduleRunner* ScheduleRunner() { return m_pScheduleRunner.get(); }
    const COvfDataGroup& EventNames() const { return m_eventNames; }
    bool HistoryTimerRunning() const { return m_historyMs > 0; }
    bool SequenceRunning() const { return m_inSequence; }
    // Failed tries to connect the database so far (the first included);
    // any thread may ask.
    int DatabaseFailures() const { return m_databaseFailures.load(); }

protected:
    // Notes the countdown's start and cancellation in the watch log.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool JoinChannel();
    bool ConnectDatabase();
    // Steps 6 to 14; a failed step 6 sets the retry timer.
    Opened OpenFromDatabase();
    void RetryDatabase();
    void RunShutdown();
    void Quit();
    void RestartHistoryTimer();
    void OnTimerTick(UINT id);
    void AppendLog(const char* text);
    void ShowMessage(const char* text);

    Options m_options;
    Opened m_opened = Opened::kNotYet;
    std::unique_ptr<CServiceDatabase> m_pDb;
    std::unique_ptr<CCrisisManager> m_pCrisisManager;
    std::unique_ptr<CScheduleRunner> m_pScheduleRunner;
    std::unique_ptr<CCountdownHost> m_pCountdownHost;
    std::unique_ptr<CHistoryRecorder> m_pHistory;
    Part m_comm;
    Part m_warn;
    COvfDataGroup m_eventNames;
    int m_historyMs = 0;
    bool m_isShowCase = false;
    bool m_hadSettings = false;  // step 5, for the steps after a late database
    std::atomic<int> m_databaseFailures{0};

    std::function<void()> m_openedHook;
    std::function<void()> m_quitHook;
    std::function<void()> m_deferredHook;
    int m_watchdogMs = 0;
    std::function<void()> m_watchdogNotify;
    std::function<void(bool)> m_keepAlive;

    bool m_inSequence = false;
    bool m_quitDeferred = false;
    bool m_quitting = false;
};
