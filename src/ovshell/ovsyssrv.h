// COvSysSrv: the service shell. It reads the program's command line and,
// for a command word, performs the command on the system's service manager
// (systemd) and tells the program to exit; otherwise the program goes on,
// in the foreground or, with "-service", as a systemd notify service.
//
// Command words are looked for as substrings of the first argument:
//   "install"  writes the unit <name>.service (systemdunit.h) and enables it
//   "start"    (without "install") starts the service; where systemd is not
//              running, starts the program in the background
//   "stop"     stops the service and exits (where systemd is not running,
//              through the stop function given to SetDirectControl)
//   "remove"   stops, disables and deletes the unit
//   "help", "?"  prints the five help lines
//   "service"  the program runs as the service: ReportRunning sends READY=1,
//              ReportStopping STOPPING=1
// Anything else (or no argument): the program runs in the foreground.
//
// Whenever the program goes on, SIGTERM and SIGINT set the stop event
// instead of ending the process: the shell's own thread then calls the stop
// handler, which lets the program quit in its own order (a systemctl stop
// and the machine's shutdown reach the service this way).
//
// The unit root (where /etc/systemd/system lies) may be redirected, by
// AMPWARDEN_SYSTEMD_ROOT or SetUnitRoot: the unit is then written and
// enabled below that directory with "systemctl --root", and no running
// manager is asked for anything (start and stop report that it cannot be
// reached). Only one COvSysSrv exists per process.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contracts/export.h"
#include "ovapi/platforminfo.h"

class AW_EXPORT COvSysSrv {
public:
    // name: the service's name, at most 31 characters (a longer one is cut).
    explicit COvSysSrv(const char* name);
    // Signals the stop event, ends the shell's thread and gives the signals
    // back their default handling.
    virtual ~COvSysSrv();
    COvSysSrv(const COvSysSrv&) = delete;
    COvSysSrv& operator=(const COvSysSrv&) = delete;

    // Interprets the command line (/proc/self/cmdline, or argv). 0: the
    // program must exit now (a command ran; CommandSucceeded says how it
    // went); 1: the program goes on. On a system outside the NT family
    // (never on Linux; see SetPlatform) every word is ignored and 1 returned.
    int InitInstance();
    int InitInstance(int argc, const char* const* argv);
    bool CommandSucceeded() const { return m_commandOk; }

    // Starts the installed service ("Start Service Successed" once the unit
    // was found, whatever the start answered; "OpenSCManager failed." when
    // the manager cannot be reached). 1 when the start was asked for.
    int StartSysService();
    // Stops it, printing "Stopping ZelService.", a dot a second while it
    // stops, then "ZelService stopped." or "Failed to stop ZelService.". 1
    // when it stopped.
    int StopSysService();

    // Running as "-service": the notifications to systemd (no-ops otherwise).
    bool IsService() const { return m_service; }
    void ReportRunning();
    void ReportStopping();
    // Asks systemd for more time to stop (a shutdown sequence is finishing).
    void ExtendStopTimeout(int ms);
    // How often the main loop must send WATCHDOG=1, in ms; 0 when systemd
    // set no watchdog for this process.
    int WatchdogIntervalMs() const { return m_watchdogMs; }
    void NotifyWatchdog();
    // While on, the shell's thread sends WATCHDOG=1 itself: for work that
    // blocks the main loop on purpose (a shutdown sequence), not for hangs.
    void SetWatchdogKeepAlive(bool on) { m_keepAlive.store(on); }

    // The handler of the stop event, called on the shell's thread (at once,
    // when the stop was requested before it was set). It must not block on
    // the main thread.
    void SetStopHandler(std::function<void()> handler);
    bool StopRequested() const { return m_stopRequested.load(); }

    // Seams (tests, and the program's wiring for systems without systemd).
    void SetUnitRoot(std::string root) { m_unitRoot = std::move(root); }
    void SetSystemctl(std::string program) { m_systemctl = std::move(program); }
    void SetSystemdRunning(bool running) { m_booted = running; }
    void SetProgramPath(std::string path) { m_programPath = std::move(path); }
    void SetOutput(FILE* out) { m_out = out; }
    void SetPlatform(const PlatformInfo& platform) { m_platform = platform; }
    void SetStatePollMs(int ms) { m_pollMs = ms; }
    // Where systemd is not running: running() tells whether the program
    // runs (default: its running marker "Global\\<name>" is held), stop()
    // asks it to end (none by default: stop then reports that no manager
    // can be reached).
    void SetDirectControl(std::function<bool()> running, std::function<bool()> stop);

    // The unit file that install writes.
    std::string UnitPath() const;
    // The unit that the system package installed for the service, empty
    // when there is none: install then only enables it, and remove only
    // disables it, so that no unit without the package's sandbox shadows it.
    std::string PackagedUnitPath() const;
    const std::string& Name() const { return m_name; }

    // Class-wide: whether an instance exists.
    static bool m_bInstance;

private:
    int InstallService();
    int RemoveServices();
    void PrintHelp();
    void ServiceStart();
    void Thread();
    void Print(const char* text);

    bool SystemdRunning() const;
    bool RootRedirected() const { return !UnitRootValue().empty(); }
    std::string UnitRootValue() const;
    std::string ProgramPath() const;
    std::string UnitName() const { return m_name + ".service"; }
    // Runs systemctl with args; its exit status (-1 when it cannot run),
    // its standard output in *out when given.
    int Systemctl(const std::vector<std::string>& args, std::string* out = nullptr) const;
    std::string UnitProperty(const char* property) const;
    int StartInBackground();

    std::string m_name;
    PlatformInfo m_platform;
    std::string m_unitRoot;
    std::string m_systemctl = "systemctl";
    std::optional<bool> m_booted;
    std::string m_programPath;
    FILE* m_out = stdout;
    int m_pollMs = 1000;
    std::function<bool()> m_directRunning;
    std::function<bool()> m_directStop;

    bool m_commandOk = true;
    bool m_service = false;
    int m_watchdogMs = 0;
    std::atomic<bool> m_keepAlive{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_ending{false};
    std::mutex m_handlerLock;
    std::function<void()> m_stopHandler;
    bool m_handlerCalled = false;
    int m_stopFd = -1;
    std::thread m_thread;
};
