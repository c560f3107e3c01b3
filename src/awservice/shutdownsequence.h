// CShutdownSequence: what happens when a countdown runs out, on the service
// window's thread, in this order:
//  1. the POWER doprogram command line, started in the user's desktop and
//     waited for (about proovertime + 1 seconds; 0: until it ends);
//  2. when Issavefile is 1, the application closer "closent" of the program
//     directory with the argument "AwService", as the service with the
//     user's session environment, waited for up to 20 s while the window's
//     messages keep flowing;
//  3. when iscloseups is 1, a wait of at most POWER monitorwait seconds for
//     the computers monitoring this UPS over the network to leave (they were
//     told to shut down, item 780, when the sequence began: monitorswait.h),
//     then item 770 for the UPS module with the larger of
//     iscloseupstime and POWER systemshutdowntime (this computer's shutdown
//     time, read from the settings file, default 120 s), so that the UPS
//     cuts the load only after the system is down; then the log record
//     "Shutdown UPS";
//  4. a 2 s pause, then the log record "Shutting down the system"; as the
//     secondary of another computer's UPS (link kind 2), the UPS module
//     logs out of that UPS's server (upsserverleave.h);
//  5. closing type 0: "Powerdown 2" of the program directory, as the
//     service; any other: a forced hibernation through the power backend.
//     A refused request is tried again after a pause, up to three tries in
//     all: a refused hibernation falls back to "Powerdown 2", and the tries
//     after the power-off tool's ask the power backend directly for a forced
//     power-off. Each try is logged, a refused one in the log file too, and
//     told on the channel (item kItemPowerAttempt, powerattempt.h). When
//     every try is refused, a UPS turn-off sent in step 3 is cancelled
//     (item 770 = -1) and so is the monitors' FSD, and the UPS module goes
//     back to the remote server: the system is still up.
// Values come from the channel's stored items. A program that cannot be
// started is logged and skipped; the sequence always goes on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "contracts/export.h"
#include "contracts/ovlmsg.h"
#include "crisis/powerattempt.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/processlauncher.h"
#include "ovpower/powerbackend.h"

// The step under way, told on the channel (item kItemShutdownStep) as each
// begins.
enum ShutdownStep : int {
    kShutdownStepUserProgram = 1,
    kShutdownStepCloseApplications = 2,
    kShutdownStepUpsTurnOff = 3,
    kShutdownStepPowerRequest = 4,
    kShutdownStepRefused = 5,  // every power request was refused: the system stays up
};

class AW_EXPORT CShutdownSequence {
public:
    struct Timing {
        int programStepMs = 1000;      // the doprogram wait's step
        int closerFirstMs = 500;       // first wait for the closer
        int closerStepMs = 500;        // later waits, messages dispatched between
        int closerLimitMs = 20000;     // the closer's bound, from its start
        int pauseMs = 2000;            // before the power request
        int retryPauseMs = 5000;       // before another try of a refused one
        int powerdownLimitMs = 10000;  // how long Powerdown is waited for
        int monitorsStepMs = 250;      // between looks at the monitors still logged in
    };

    // member: the channel member whose stored values are read and through
    // which item 770 goes (the crisis manager); closeType: the current
    // closing type (0 power off, other hibernate).
    CShutdownSequence(COvLMsg& member, std::function<int()> closeType);
    ~CShutdownSequence();

    void SetTiming(const Timing& timing) { m_timing = timing; }
    CProcessLauncher& Launcher() { return m_launcher; }
    // Dispatches the window thread's pending messages while the closer runs;
    // the default is COvMsgWindow::DispatchPending(1).
    void SetPump(std::function<void()> pump) { m_pump = std::move(pump); }
    // The backend for hibernation and the direct power-off; the default is
    // COvPowerBackend::Create().
    void SetPowerBackend(std::unique_ptr<COvPowerBackend> backend);
    // Where the log records go; the default is "Ampwarden.log" of the
    // program directory.
    void SetLog(const CWarnResultLog& log) { m_log = log; }

    // Runs the whole sequence once. Returns 1 when a power request was made
    // (Powerdown started and did not report a failure within its wait, or
    // the backend accepted), 0 when every try was refused.
    int Run();

private:
    void Tell(ShutdownStep step);
    void RunUserProgram(const std::string& commandLine);
    void RunCloser();
    void AppendLog(const char* text);
    int TurnOffDelay(UINT closeUpsTime) const;
    int RequestPower();
    void Report(const PowerAttempt& attempt);
    int RequestPowerOff();
    int RequestForcedPowerOff();
    int RequestHibernate();
    COvPowerBackend& Backend();

    COvLMsg& m_member;
    std::function<int()> m_closeType;
    Timing m_timing;
    CProcessLauncher m_launcher;
    std::function<void()> m_pump;
    std::unique_ptr<COvPowerBackend> m_power;
    CWarnResultLog m_log;
};
