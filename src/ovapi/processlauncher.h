// CProcessLauncher: starts programs without a shell (the programs of the
// shutdown sequence, the voice announcer) and waits for them with an
// injectable clock.
//
// "In the user's desktop" means: when logind has an active graphical session
// of a user other than root and the service runs as root, the program runs
// as that session's user (its groups, uid and home directory) with the
// session's environment; when the service already runs as that user, with
// the service's identity and the session's environment. A service that runs
// as root with no such session runs the program as the system account of
// programaccount.h, never as root, unless root allowed root for it in its
// own file (then with root's session environment, if root has a session).
// Otherwise (not root, and not the session's user) the program runs with
// the service's identity and environment. Programs
// started "as the service" always keep the service's identity and
// environment; those started "as the service in the session" keep the
// service's identity and take the session's environment where the
// service can reach that session (as root, or as its user).
//
// Every started program gets its own session (setsid), default signal
// handling, and no descriptors of the service beyond 0, 1 and 2.
//
// A service in the sandbox of the packaged unit (AMPWARDEN_SANDBOXED=1 in
// its environment) starts a program in the user's desktop through
// systemd-run, so that the program runs with the user's home writable and
// the system's /tmp, as it would from the user's own desktop.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "ovapi/sessionuser.h"

// The systemd-run command line that starts args as user, with the
// environment env, and waits for it to end.
AW_EXPORT std::vector<std::string> SystemdRunArguments(const std::vector<std::string>& args,
                                                       const std::vector<std::string>& env,
                                                       const SessionUser& user);

class AW_EXPORT CProcessLauncher {
public:
    using SessionFinder = std::function<std::optional<SessionUser>()>;
    using NowMs = std::function<long long()>;
    using SleepMs = std::function<void(int)>;

    // Uses FindActiveGraphicalSession and the steady clock.
    CProcessLauncher();
    // Reaps, without waiting, what ended since; programs still running are
    // left running.
    ~CProcessLauncher();
    CProcessLauncher(const CProcessLauncher&) = delete;
    CProcessLauncher& operator=(const CProcessLauncher&) = delete;

    void SetSessionFinder(SessionFinder finder) { m_findSession = std::move(finder); }
    // Where root allows root for the user's program (kRootProgramFile unless
    // set).
    void SetRootProgramFile(std::string path) { m_rootProgramFile = std::move(path); }
    // The clock of the waits: now in milliseconds, and a sleep.
    void SetClock(NowMs now, SleepMs sleep);

    // Splits commandLine (commandline.h) and starts it in the user's desktop.
    // The pid, or -1 when the line is empty or malformed, the program cannot
    // be found or executed, no account without rights exists to run it as,
    // or the identity cannot be taken (logged).
    pid_t StartInUserSession(const std::string& commandLine);
    // Starts args[0] with the other words as arguments, as the service. The
    // pid, or -1 as above.
    pid_t StartAsService(const std::vector<std::string>& args);
    // As StartAsService, with the session's environment as said above.
    pid_t StartAsServiceInSession(const std::vector<std::string>& args);
    // Starts args[0] never as root (a warning receiver's program): a
    // service that runs as root runs it as the system account of
    // programaccount.h with that account's environment, whatever root's
    // own file allows for the user's program; any other service with its
    // own identity and environment. The variables of extraEnv ("NAME=value")
    // are added, replacing those of the same name. The pid, or -1 as above.
    pid_t StartWithoutRights(const std::vector<std::string>& args,
                             const std::vector<std::string>& extraEnv);

    // Waits up to timeoutMs (in steps of at most 5 ms, calling pump, when
    // given, at each step) for pid to end. true when it ended (it is then
    // reaped, and *status, when given, holds its wait status, or -1 when
    // someone else reaped it), false when it still runs.
    bool WaitForExit(pid_t pid, int timeoutMs, const std::function<void()>& pump = {},
                     int* status = nullptr);

    long long NowMilliseconds() const { return m_now(); }
    void Sleep(int ms) const { m_sleep(ms); }

private:
    struct Identity {
        bool drop = false;
        uid_t uid = 0;
        gid_t gid = 0;
        std::string name;
        std::string home;
    };
    static Identity IdentityOf(const SessionUser& user);
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const Identity& identity);
    void ReapEnded();

    SessionFinder m_findSession;
    std::string m_rootProgramFile;
    NowMs m_now;
    SleepMs m_sleep;
    std::vector<pid_t> m_running;  // started, not yet reaped
};
