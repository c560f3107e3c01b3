// Process start with fork and exec: fork rather than posix_spawn because the
// child may have to take another user's identity first. Between fork and exec
// the child only makes system calls on data prepared beforehand, since the
// service is multi-threaded.
#include "ovapi/processlauncher.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ovapi/commandline.h"
#include "ovapi/programaccount.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "OvAPI.dll";

std::string ValueOf(const std::vector<std::string>& env, const char* name) {
    std::string prefix = std::string(name) + "=";
    for (const std::string& entry : env) {
        if (entry.rfind(prefix, 0) == 0) {
            return entry.substr(prefix.size());
        }
    }
    return {};
}

bool IsExecutable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// A bare program name is looked up in the PATH the program will get.
std::string ResolveProgram(const std::string& name, const std::vector<std::string>& env) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    std::string path = ValueOf(env, "PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string dir = path.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (IsExecutable(candidate)) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

[[noreturn]] void ChildFail(int pipeFd) {
    int error = errno;
    ssize_t written = write(pipeFd, &error, sizeof error);
    (void)written;
    _exit(127);
}

// Whether this process runs in the sandbox of the packaged service unit,
// whose read-only homes and private /tmp a program of the user's must not
// inherit.
bool InSandbox() {
    const char* sandboxed = std::getenv("AMPWARDEN_SANDBOXED");
    return sandboxed != nullptr && std::strcmp(sandboxed, "1") == 0;
}

}  // namespace

std::vector<std::string> SystemdRunArguments(const std::vector<std::string>& args,
                                             const std::vector<std::string>& env,
                                             const SessionUser& user) {
    std::vector<std::string> wrapped = {
        "systemd-run",
        "--quiet",
        "--collect",
        "--wait",
        "--service-type=exec",
        "--description=Ampwarden: program in the session of " + user.name,
        "--uid=" + std::to_string(user.uid),
        "--gid=" + std::to_string(user.gid),
        "--working-directory=" + (user.home.empty() ? std::string("/") : user.home)};
    for (const std::string& entry : env) {
        // The program runs outside the sandbox.
        if (entry.rfind("AMPWARDEN_SANDBOXED=", 0) != 0) {
            wrapped.push_back("--setenv=" + entry);
        }
    }
    wrapped.push_back("--");
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return wrapped;
}

CProcessLauncher::CProcessLauncher()
    : m_findSession(FindActiveGraphicalSession),
      m_rootProgramFile(kRootProgramFile),
      m_now([] {
          return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
      }),
      m_sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

CProcessLauncher::~CProcessLauncher() {
    ReapEnded();
}

void CProcessLauncher::SetClock(NowMs now, SleepMs sleep) {
    m_now = std::move(now);
    m_sleep = std::move(sleep);
}

pid_t CProcessLauncher::StartInUserSession(const std::string& commandLine) {
    std::vector<std::string> args;
    if (!SplitCommandLine(commandLine, args) || args.empty()) {
        WatchLine(kModule, kWatchWarning, "command line not usable: %s", commandLine.c_str());
        return -1;
    }
    std::optional<SessionUser> session = m_findSession ? m_findSession() : std::nullopt;
    Identity identity;
    std::vector<std::string> env = CurrentEnvironment();
    if (geteuid() == 0 && session && session->uid != 0) {
        identity = IdentityOf(*session);
        env = SessionEnvironment(*session, env);
        if (InSandbox()) {
            // systemd starts it afresh, as the user, outside the
            // service's sandbox; the wait is for systemd-run, which
            // ends when the program does.
            return Start(SystemdRunArguments(args, env, *session), CurrentEnvironment(),
                         Identity{});
        }
    } else if (geteuid() == 0) {
        // The line is the settings', which the access group may change: it
        // runs as root only where root itself said so.
        std::string why;
        if (RootMayRunUserProgram(m_rootProgramFile, &why)) {
            WatchLine(kModule, kWatchProgress, "the user program runs as root, as %s allows",
                      m_rootProgramFile.c_str());
            if (session) {
                env = SessionEnvironment(*session, env);
            }
        } else {
            if (!why.empty()) {
                WatchLine(kModule, kWatchWarning, "%s: it allows nothing", why.c_str());
            }
            std::optional<SessionUser> account = FindProgramAccount();
            if (!account) {
                WatchLine(kModule, kWatchError,
                          "the user program is not started: no user's desktop session is active "
                          "and neither %s nor %s exists to run it without rights",
                          kProgramAccount, kProgramAccountFallback);
                return -1;
            }
            identity = IdentityOf(*account);
            env = AccountEnvironment(*account, env);
            WatchLine(kModule, kWatchProgress,
                      "the user program runs as %s (uid %u): no user's desktop session is active",
                      account->name.c_str(), static_cast<unsigned>(account->uid));
        }
    } else if (session && geteuid() == session->uid) {
        env = SessionEnvironment(*session, env);
    }
    return Start(args, env, identity);
}

CProcessLauncher::Identity CProcessLauncher::IdentityOf(const SessionUser& user) {
    Identity identity;
    identity.drop = true;
    identity.uid = user.uid;
    identity.gid = user.gid;
    identity.name = user.name;
    identity.home = user.home;
    return identity;
}

pid_t CProcessLauncher::StartAsService(const std::vector<std::string>& args) {
    if (args.empty()) {
        return -1;
    }
    return Start(args, CurrentEnvironment(), Identity{});
}

pid_t CProcessLauncher::StartAsServiceInSession(const std::vector<std::string>& args) {
    if (args.empty()) {
        return -1;
    }
    std::vector<std::string> env = CurrentEnvironment();
    std::optional<SessionUser> session = m_findSession ? m_findSession() : std::nullopt;
    if (session && (geteuid() == 0 || geteuid() == session->uid)) {
        env = SessionEnvironment(*session, env);
    }
    return Start(args, env, Identity{});
}

pid_t CProcessLauncher::StartWithoutRights(const std::vector<std::string>& args,
                                           const std::vector<std::string>& extraEnv) {
    if (args.empty()) {
        return -1;
    }
    std::vector<std::string> env = CurrentEnvironment();
    Identity identity;
    if (geteuid() == 0) {
        std::optional<SessionUser> account = FindProgramAccount();
        if (!account) {
            WatchLine(kModule, kWatchError,
                      "%s is not started: neither %s nor %s exists to run it without rights",
                      args[0].c_str(), kProgramAccount, kProgramAccountFallback);
            return -1;
        }
        identity = IdentityOf(*account);
        env = AccountEnvironment(*account, env);
    }
    for (const std::string& entry : extraEnv) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(entry);
    }
    return Start(args, env, identity);
}

pid_t CProcessLauncher::Start(const std::vector<std::string>& args,
                              const std::vector<std::string>& env, const Identity& identity) {
    ReapEnded();
    std::string program = ResolveProgram(args[0], env);
    if (program.empty()) {
        WatchLine(kModule, kWatchWarning, "program not found: %s", args[0].c_str());
        return -1;
    }
    std::vector<gid_t> groups;
    if (identity.drop) {
        int count = 64;
        groups.resize(count);
        while (getgrouplist(identity.name.c_str(), identity.gid, groups.data(), &count) < 0) {
            groups.resize(count);
        }
        groups.resize(count);
    }
    std::vector<std::string> argTexts = args;
    std::vector<std::string> envTexts = env;
    std::vector<char*> argv = Pointers(argTexts);
    std::vector<char*> envp = Pointers(envTexts);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        WatchLine(kModule, kWatchWarning, "pipe for %s failed: %s", program.c_str(),
                  strerror(errno));
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) {
            sigaction(sig, &byDefault, nullptr);
        }
        setsid();
        if (identity.drop) {
            if (setgroups(groups.size(), groups.data()) != 0 || setgid(identity.gid) != 0 ||
                setuid(identity.uid) != 0) {
                ChildFail(report[1]);
            }
            if (chdir(identity.home.c_str()) != 0 && chdir("/") != 0) {
                ChildFail(report[1]);
            }
        }
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        execve(program.c_str(), argv.data(), envp.data());
        ChildFail(report[1]);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        WatchLine(kModule, kWatchWarning, "fork for %s failed: %s", program.c_str(),
                  strerror(errno));
        return -1;
    }
    int childError = 0;
    ssize_t got;
    do {
        got = read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        waitpid(pid, nullptr, 0);
        WatchLine(kModule, kWatchWarning, "cannot start %s: %s", program.c_str(),
                  strerror(childError));
        return -1;
    }
    m_running.push_back(pid);
    return pid;
}

bool CProcessLauncher::WaitForExit(pid_t pid, int timeoutMs, const std::function<void()>& pump,
                                   int* status) {
    long long deadline = m_now() + std::max(timeoutMs, 0);
    for (;;) {
        int waitStatus = -1;
        pid_t done = waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            if (status != nullptr) {
                *status = done == pid ? waitStatus : -1;
            }
            m_running.erase(std::remove(m_running.begin(), m_running.end(), pid), m_running.end());
            return true;
        }
        long long left = deadline - m_now();
        if (left <= 0) {
            return false;
        }
        if (pump) {
            pump();
        }
        m_sleep(static_cast<int>(std::min<long long>(left, 5)));
    }
}

void CProcessLauncher::ReapEnded() {
    std::erase_if(m_running, [](pid_t pid) {
        pid_t done = waitpid(pid, nullptr, WNOHANG);
        return done == pid || (done < 0 && errno == ECHILD);
    });
}
