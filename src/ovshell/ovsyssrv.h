// COvSysSrv: the service shell. It reads the program's command line and,
// for a command word, performs the command on the system's service manager
// (systemd) and tells the program to exit; otherwise the program goes on,
// in the foreground or, with "-service", as a systemd notify service.
//
// The command line is one word at most, matched exactly (case included)
// against the shell's table of commands (ovapi/programoptions.h reads it:
// --help and --version too, and any other word is refused with the usage
// on standard error and exit status 2, before anything acts):
//   "install"  writes the unit <name>.service (systemdunit.h) and enables it
//   "remove"   stops, disables and deletes the unit
//   "start"    starts the service; where systemd is not running, starts the
//              program in the background
//   "stop"     stops the service (where systemd is not running, or runs no
//              unit of it, through the stop function given to
//              SetDirectControl); exit status 3 when nothing was running
//   "help", "?"  prints the usage
//   "service", "-service"  the program runs as the service: ReportRunning
//              sends READY=1, ReportStopping STOPPING=1
// AddCommand adds a program's own commands to the table (and their lines
// to the usage). Without a word the program runs in the foreground.
//
// Whenever the program goes on, SIGTERM and SIGINT set the stop event
// instead of ending the process: the shell's own thread then calls the stop
// handler, which lets the program quit in its own order (a systemctl stop
// and the machine's shutdown reach the service this way).
//
// The unit root (where /etc/systemd/system lies) may be redirected, by
// AMPWARDEN_SYSTEMD_ROOT or SetUnitRoot: the unit is then written and
// enabled below that directory with "systemctl --root", and no running
// manager is asked for anything (start reports that it cannot be reached;
// stop reaches only a program that runs by itself, as where systemd is not
// running). Only one COvSysSrv exists per process.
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
    // program must exit now, with ExitStatus (a command ran, or the words
    // were refused); 1: the program goes on. On a system outside the NT
    // family (never on Linux; see SetPlatform) every word is ignored and 1
    // returned.
    int InitInstance();
    int InitInstance(int argc, const char* const* argv);
    int ExitStatus() const { return m_exitStatus; }
    bool CommandSucceeded() const { return m_exitStatus == 0; }

    // A command of the program's own: any of words runs it (run returns the
    // exit status); help is its line of the usage ("status:  shows ...").
    // Added before InitInstance.
    void AddCommand(std::vector<std::string> words, std::string help, std::function<int()> run);
    // The line that follows the usage line (what the program is).
    void SetDescription(std::string text) { m_description = std::move(text); }
    // The complete text that "help" and --help print.
    std::string Usage() const;

    // Whether the program runs: its running marker is held (or what
    // SetDirectControl's running() says).
    bool ProgramRuns() const;
    // systemd's view of the unit in one line ("active (running), enabled",
    // "not installed"); "" where systemd is not running or the unit root is
    // redirected, "unknown (systemctl cannot be run)" when it cannot be asked.
    std::string SystemdView() const;

    // Starts the installed service ("Start Service Successed" once the unit
    // was found, whatever the start answered; "OpenSCManager failed." when
    // the manager cannot be reached). 1 when the start was asked for.
    int StartSysService();
    // Stops it, printing "Stopping <name>.", a dot a second while it stops,
    // then "<name> stopped." or "Failed to stop <name>."; "<name> is not
    // running." when nothing runs. 1 when it stopped.
    int StopSysService();

    // Running as "-service": the notifications to systemd (no-ops otherwise).
    // ReportRunning sends READY=1 with the state in STATUS=; ReportStatus
    // the state alone (before the program is ready, or when it changes).
    bool IsService() const { return m_service; }
    void ReportRunning(const std::string& status);
    void ReportStatus(const std::string& status);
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
    // The handler of SIGHUP (systemctl reload), called on the shell's thread;
    // it must not block on the main thread. Without one a reload does nothing.
    void SetReloadHandler(std::function<void()> handler);
    bool StopRequested() const { return m_stopRequested.load(); }

    // Seams (tests, and the program's wiring for systems without systemd).
    void SetUnitRoot(std::string root) { m_unitRoot = std::move(root); }
    void SetSystemctl(std::string program) { m_systemctl = std::move(program); }
    void SetSystemdRunning(bool running) { m_booted = running; }
    void SetProgramPath(std::string path) { m_programPath = std::move(path); }
    // Where the commands print (standard output) and refusals go (standard
    // error).
    void SetOutput(FILE* out, FILE* err = stderr) {
        m_out = out;
        m_err = err;
    }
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
    struct Command {
        std::vector<std::string> words;
        std::string help;
        std::function<int()> run;  // none: the program goes on as the service
    };
    const Command* FindCommand(const std::string& word) const;
    int InstallService();
    int RemoveServices();
    // The stop command: its exit status.
    int StopCommand();
    void ServiceStart();
    void Thread();
    void Print(const char* text);
    void Print(const std::string& text) { Print(text.c_str()); }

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
    FILE* m_err = stderr;
    std::string m_description;
    std::vector<Command> m_commands;
    int m_pollMs = 1000;
    std::function<bool()> m_directRunning;
    std::function<bool()> m_directStop;

    int m_exitStatus = 0;
    bool m_service = false;
    int m_watchdogMs = 0;
    std::atomic<bool> m_keepAlive{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_ending{false};
    std::mutex m_handlerLock;
    std::function<void()> m_stopHandler;
    std::function<void()> m_reloadHandler;
    bool m_handlerCalled = false;
    int m_stopFd = -1;
    int m_reloadFd = -1;
    std::thread m_thread;
};
