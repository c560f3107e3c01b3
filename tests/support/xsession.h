// A desktop of a test's own: Xvfb on a display it picks itself
// (-displayfd), the openbox window manager once it manages windows,
// optionally a classic system tray (trayer), a private session bus with a
// notification server (dunst) and a private home with XDG directories for
// the programs started on it. Programs are started on the display and
// stopped with it, with their process groups; everything is reaped when the
// object goes. Tests point this process at it with Use(). Plain C++ and
// POSIX (no X headers), so that Qt tests can use it: the X11 work (waiting
// for the window manager, screenshots of the whole screen) is done by the
// helper awtest_xtool, whose path a test gets with aw_test_desktop() in
// CMake (AWTEST_XTOOL_PATH).
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/eventually.h"
#include "support/tempdir.h"

#ifndef AWTEST_XTOOL_PATH
#error "a desktop test gets AWTEST_XTOOL_PATH from aw_test_desktop() in CMake"
#endif

extern char** environ;

class XSession {
public:
    struct Options {
        bool windowManager = true;
        bool tray = false;
        bool sessionBus = false;
        bool notifications = false;
        // HOME and the XDG directories of the programs started here are a
        // temporary directory's (home()), not the caller's.
        bool privateHome = false;
        std::string geometry = "1024x768x24";
    };

    XSession() : XSession(Options()) {}
    // ok() tells whether the server and, with windowManager, openbox came up
    // and openbox manages windows, within generous deadlines.
    explicit XSession(const Options& options) {
        if (options.privateHome) {
            m_home = std::make_unique<TempDir>("xsession");
            if (!m_home->ok()) {
                return;
            }
            for (const char* dir : {"config", "data", "cache", "runtime"}) {
                mkdir(m_home->file(dir).c_str(), 0700);
            }
        }
        if (!StartServer(options.geometry)) {
            return;
        }
        if (options.sessionBus) {
            StartBus();
        }
        if (options.windowManager) {
            pid_t wm = Start({"openbox", "--sm-disable"});
            // openbox drops map requests that come while it is still
            // starting, even after it has announced itself (a tray started
            // then stays invisible): programs are started once it has
            // managed a probe window.
            if (wm < 0 || Run({AWTEST_XTOOL_PATH, "managed"}, 120000) != 0) {
                return;
            }
        }
        if (options.tray) {
            StartTray();
        }
        if (options.notifications && !m_bus.empty()) {
            StartNotifications();
        }
        m_ok = true;
    }
    ~XSession() {
        for (auto it = m_started.rbegin(); it != m_started.rend(); ++it) {
            Stop(*it);
        }
        Stop(m_server);
        if (!m_busConfig.empty()) {
            std::remove(m_busConfig.c_str());
        }
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return m_ok; }
    // ":N"
    const std::string& display() const { return m_display; }
    // The private session bus's address ("" without one).
    const std::string& bus() const { return m_bus; }
    // The private home (config, data, cache and runtime in it); only with
    // privateHome.
    const TempDir& home() const { return *m_home; }

    // This process talks to this desktop from now on.
    void Use() const {
        setenv("DISPLAY", m_display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XAUTHORITY");
        if (!m_bus.empty()) {
            setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }

    // The environment of a program on this desktop: the caller's, with this
    // display, Qt on X, this session's bus (or none), the private home when
    // there is one, and the extra "NAME=value" entries last (they win).
    std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const {
        static const char* const kReplaced[] = {"DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=",
                                                "XAUTHORITY=", "DBUS_SESSION_BUS_ADDRESS="};
        static const char* const kHomes[] = {
            "HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR="};
        auto replaced = [this](const char* entry) {
            for (const char* name : kReplaced) {
                if (std::strncmp(entry, name, std::strlen(name)) == 0) {
                    return true;
                }
            }
            for (const char* name : kHomes) {
                if (m_home && std::strncmp(entry, name, std::strlen(name)) == 0) {
                    return true;
                }
            }
            return false;
        };
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (!replaced(*e)) {
                env.push_back(*e);
            }
        }
        env.push_back("DISPLAY=" + m_display);
        env.push_back("QT_QPA_PLATFORM=xcb");
        if (!m_bus.empty()) {
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_bus);
        }
        if (m_home) {
            env.push_back("HOME=" + m_home->path());
            env.push_back("XDG_CONFIG_HOME=" + m_home->file("config"));
            env.push_back("XDG_DATA_HOME=" + m_home->file("data"));
            env.push_back("XDG_CACHE_HOME=" + m_home->file("cache"));
            env.push_back("XDG_RUNTIME_DIR=" + m_home->file("runtime"));
        }
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    // Starts a program on this desktop (found in PATH when args[0] has no
    // '/'), in a process group of its own; it is stopped with the session
    // unless it ended before or stopWithSession is false. -1 when it cannot
    // be started.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                bool stopWithSession = true) {
        pid_t pid = Spawn(args, Env(extraEnv));
        if (pid > 0 && stopWithSession) {
            m_started.push_back(pid);
        }
        return pid;
    }

    // Runs a program on this desktop to its end: its exit status, or -1 when
    // it could not be run or was stopped after timeoutMs.
    int Run(const std::vector<std::string>& args, int timeoutMs = 60000) {
        pid_t pid = Start(args, {}, false);
        int status = 0;
        if (pid < 0 || !WaitEnded(pid, timeoutMs, &status)) {
            Stop(pid);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs a program on this desktop to its end: what it wrote to its
    // standard output ("" when it could not be run).
    std::string Output(const std::vector<std::string>& args) const {
        int out[2];
        if (pipe(out) != 0) {
            return "";
        }
        pid_t pid = Spawn(args, Env(), out[1]);
        close(out[1]);
        std::string text;
        char buffer[512];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
        }
        return text;
    }

    // Saves the whole screen as a PNG file; true when written.
    bool Screenshot(const std::string& file) { return Run({AWTEST_XTOOL_PATH, "shot", file}) == 0; }

    // Stops the X server (and with it every client's connection) before the
    // session ends.
    void StopServer() { Stop(m_server); }

    // A classic tray (started now, or again after StopTray).
    void StartTray() {
        m_tray = Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                        "--width", "120", "--height", "32", "--SetDockType", "true",
                        "--transparent", "false", "--tint", "0x303030"});
    }
    void StopTray() {
        Forget(m_tray);
        m_tray = -1;
    }
    // The notification server on the session bus.
    void StartNotifications() { m_dunst = Start({"dunst"}); }
    void StopNotifications() {
        Forget(m_dunst);
        m_dunst = -1;
    }
    // A notification server that hangs: it keeps its name on the bus and
    // answers nothing until it is resumed (SIGSTOP / SIGCONT).
    void PauseNotifications() const {
        if (m_dunst > 0) {
            kill(m_dunst, SIGSTOP);
        }
    }
    void ResumeNotifications() const {
        if (m_dunst > 0) {
            kill(m_dunst, SIGCONT);
        }
    }

    // Starts a program in a process group of its own with env (empty: this
    // process's environment). Standard input is /dev/null; standard output
    // goes to stdoutFd (-1: nowhere); standard error goes nowhere unless
    // AW_TEST_DESKTOP_LOG is set. -1 when it cannot be started.
    static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       int stdoutFd = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (stdoutFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        if (std::getenv("AW_TEST_DESKTOP_LOG") == nullptr) {
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        pid_t pid = -1;
        int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(),
                              env.empty() ? environ : envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    // Whether the program has ended (it is then reaped).
    static bool Ended(pid_t pid, int* status = nullptr) {
        int s = 0;
        pid_t done = waitpid(pid, &s, WNOHANG);
        if (done == pid && status != nullptr) {
            *status = s;
        }
        return done == pid || (done < 0 && errno == ECHILD);
    }

    // Waits for the program to end; false after timeoutMs.
    static bool WaitEnded(pid_t pid, int timeoutMs, int* status = nullptr) {
        return awtest::Eventually([&] { return Ended(pid, status); }, timeoutMs);
    }

    // Stops a program and its process group (SIGTERM, then SIGKILL after
    // 5 s) and reaps it.
    static void Stop(pid_t pid) {
        if (pid <= 0 || Ended(pid)) {
            return;
        }
        kill(-pid, SIGTERM);
        kill(pid, SIGTERM);
        if (!WaitEnded(pid, 5000)) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    bool StartServer(const std::string& geometry) {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        // The pipe's write end is inherited (no O_CLOEXEC): the server
        // writes its display number there once it accepts clients.
        m_server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", geometry,
                          "-nolisten", "tcp", "-noreset"},
                         {});
        close(fds[1]);
        std::string number;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_server > 0 && std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) {
                if (Ended(m_server)) {
                    break;
                }
                continue;
            }
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            return false;
        }
        m_display = ":" + number;
        return true;
    }

    void StartBus() {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        // A bus of its own without the system's service files, so that no
        // notification server is started on demand behind the test's back.
        m_busConfig =
            "/tmp/aw_bus_" + std::to_string(getpid()) + "_" + m_display.substr(1) + ".conf";
        if (FILE* conf = std::fopen(m_busConfig.c_str(), "w")) {
            std::fputs(
                "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\"><allow "
                "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n",
                conf);
            std::fclose(conf);
        }
        pid_t pid = Start({"dbus-daemon", "--config-file=" + m_busConfig, "--nofork",
                           "--print-address=" + std::to_string(out[1])});
        close(out[1]);
        std::string address;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            address += c;
        }
        close(out[0]);
        if (pid > 0 && !address.empty()) {
            m_bus = address;
        }
    }

    // Stops one of the session's programs before the session ends.
    void Forget(pid_t pid) {
        Stop(pid);
        for (auto it = m_started.begin(); it != m_started.end(); ++it) {
            if (*it == pid) {
                m_started.erase(it);
                return;
            }
        }
    }

    std::unique_ptr<TempDir> m_home;
    std::string m_display;
    std::string m_bus;
    std::string m_busConfig;
    pid_t m_server = -1;
    std::vector<pid_t> m_started;
    pid_t m_tray = -1;
    pid_t m_dunst = -1;
    bool m_ok = false;
};
