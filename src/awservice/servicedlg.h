// CServiceDlg: the service's hidden window. Its modal loop is the program's
// main loop; it owns the channel member (the crisis manager), the database,
// the countdown, the warning engine and the UPS module, the schedule runner
// and the history timer.
//
// Opening, in this order (a failed join stops the opening and leaves the
// window running without the later steps; other failures are logged):
//   1, 2  the system menu and the tray icon: the session agent shows them
//   3   "Enable software" into the result log
//   4   the crisis manager joins the channel
//   5   whether the settings file exists is noted
//   7   the settings file gets the defaults it lacks (all of them without
//       one)
//   8   every setting is published
//   10  the indications 560-567 the channel does not hold, at 0; then
//   11  the UPS module, and
//   9   the warning engine, so that it never takes those for a reading
//   12  the schedule runner, 13 the history timer
//   14  "appinfo" (systems before version 6 only)
//   15  the tray refresh timer: the session agent's; here the watchdog
//       timer instead, the heartbeat (servicebeat.h), and the daily
//       removal of old history
//   6   the database: connected on the database thread, after everything
//       that watches the UPS, so that a database missing, corrupt or held
//       by another program leaves nothing unwatched. Until it is there the
//       countdown names events from the catalogue last read or the shipped
//       one, and the warning engine keeps their rows; it is tried again
//       (after 5 s, the pause doubling up to 60 s), and once it is there
//       the event names are read, the default sounds restored (a start
//       without a settings file) and the schedule table loaded.
// Nothing on the window's thread waits on the database: every statement
// runs on the database thread (servicedbworker.h), so the countdown and the
// shutdown sequence keep their time whatever the database does.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "awservice/countdownhost.h"
#include "awservice/crisismanager.h"
#include "awservice/historyrecorder.h"
#include "awservice/runtimelearner.h"
#include "awservice/schedulerunner.h"
#include "awservice/servicebeat.h"
#include "awservice/servicedatabase.h"
#include "awservice/servicedbworker.h"
#include "awservice/servicehealth.h"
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
        // After step 9: the publisher of the state to MQTT and /metrics
        // (the program gives it; default: none).
        std::function<Part()> createPublish;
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

    // Where the opening stopped. kComplete: the UPS is watched (the
    // database may still be missing: DatabaseReady).
    enum class Opened { kNotYet, kChannelFailed, kComplete };

    CServiceDlg();
    explicit CServiceDlg(Options options);
    // Tears down: the countdown, the UPS module, the warning engine, the
    // schedule runner, timer 1, the database, the crisis manager, the
    // remaining timers, then the window.
    ~CServiceDlg() override;

    // Opens and runs the modal loop until the quit. Returns 0.
    int DoModal();
    // The opening steps alone (DoModal runs them first). The database is
    // connected afterwards, on its thread; its answer, and the retries,
    // come through the window's messages.
    Opened Open();

    // Asks for the quit from any thread, as the "&Quit..." command does.
    void PostQuit();
    // Reads the settings file and the database's warning rows and planned
    // tasks again, as systemctl reload asks (SIGHUP): the settings are
    // published as at the start, and the UPS module, the warning engine and
    // the schedule runner take them up. Any thread may post it.
    void PostReload();

    // Hooks, run on the window's thread: the health after the opening and
    // whenever it changes (the shell reports READY=1 once it monitors, and
    // STATUS=); at the quit (STOPPING=1); when a quit waits for the
    // shutdown sequence (the shell asks for more stop time).
    void SetHealthHook(std::function<void(const ServiceHealth&)> hook) {
        m_healthHook = std::move(hook);
    }
    void SetQuitHook(std::function<void()> hook) { m_quitHook = std::move(hook); }
    void SetQuitDeferredHook(std::function<void()> hook) { m_deferredHook = std::move(hook); }
    // The watchdog: notify every intervalMs from the loop (0: none) while
    // the service monitors the UPS, never before nor when it cannot;
    // keepAlive(true) while the shutdown sequence holds the loop on purpose.
    void SetWatchdog(int intervalMs, std::function<void()> notify,
                     std::function<void(bool)> keepAlive);

    // State, for the program's log and for tests.
    Opened OpenState() const { return m_opened; }
    const ServiceHealth& Health() const { return m_health; }
    CCrisisManager* CrisisManager() { return m_pCrisisManager.get(); }
    CCountdownHost* Countdown() { return m_pCountdownHost.get(); }
    CScheduleRunner* ScheduleRunner() { return m_pScheduleRunner.get(); }
    const COvfDataGroup& EventNames() const { return m_eventNames; }
    // Whether the database was connected and its event names read; any
    // thread may ask.
    bool DatabaseReady() const { return m_databaseReady.load(); }
    // Database jobs queued or under way (0 when none runs).
    std::size_t DatabaseJobs() const { return m_pDbWorker ? m_pDbWorker->Pending() : 0; }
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
    // Step 6, on the database thread; the answer comes to DatabaseTried.
    void ConnectDatabase();
    void DatabaseTried(bool connected, const COvfDataGroup* names);
    void RetryDatabase();
    // Runs job on the window's thread (from any thread).
    void RunOnWindow(std::function<void()> job);
    void RunQueued();
    // Works the health out again; tells the hook and the log when it changed.
    void ReportHealth();
    void RunShutdown();
    void Quit();
    void RestartHistoryTimer();
    void Reload();
    void OnTimerTick(UINT id);
    void AppendLog(const char* text);
    void ShowMessage(const char* text);

    Options m_options;
    struct CrisisEvidence;
    std::shared_ptr<CrisisEvidence> m_evidence;
    bool m_checkCrises = false;
    Opened m_opened = Opened::kNotYet;
    std::unique_ptr<CServiceDatabase> m_pDb;
    std::unique_ptr<CServiceDbWorker> m_pDbWorker;
    std::unique_ptr<CCrisisManager> m_pCrisisManager;
    std::unique_ptr<CServiceBeat> m_pBeat;  // while the crisis manager is there
    std::unique_ptr<CScheduleRunner> m_pScheduleRunner;
    std::unique_ptr<CCountdownHost> m_pCountdownHost;
    std::unique_ptr<CHistoryRecorder> m_pHistory;
    std::unique_ptr<CRuntimeLearner> m_pRuntimeLearner;
    Part m_comm;
    Part m_warn;
    Part m_publish;
    COvfDataGroup m_eventNames;
    int m_historyMs = 0;
    bool m_isShowCase = false;
    bool m_hadSettings = false;  // step 5, for the steps after a late database
    std::atomic<bool> m_databaseReady{false};
    std::atomic<int> m_databaseFailures{0};
    std::mutex m_queueLock;
    std::deque<std::function<void()>> m_queue;
    bool m_tearingDown = false;
    std::atomic<bool> m_reloadQueued{false};

    std::function<void(const ServiceHealth&)> m_healthHook;
    ServiceHealth m_health;
    bool m_healthReported = false;
    int m_databaseState = 0;  // 0 being connected, 1 there, -1 not there
    std::function<void()> m_quitHook;
    std::function<void()> m_deferredHook;
    int m_watchdogMs = 0;
    std::function<void()> m_watchdogNotify;
    std::function<void(bool)> m_keepAlive;

    bool m_inSequence = false;
    bool m_quitDeferred = false;
    bool m_quitting = false;
};
