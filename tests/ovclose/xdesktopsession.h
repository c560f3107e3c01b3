// The closer's desktop for tests: a private X server (Xvfb on a free display
// number it picks itself, -displayfd) with a real window manager (openbox)
// that is ready to manage windows, programs started on that display with a
// private home and XDG directories and stopped with it, and screenshots.
// Plain C++ and POSIX (no X headers), so that Qt tests can use it; the X11
// work is done by the helper awtest_xtool (tests/support), whose path the
// test passes in (CMake: $<TARGET_FILE:awtest_xtool>).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"

extern char** environ;

class XDesktopSession {
public:
    // Starts the server and, with windowManager, openbox; ok() tells whether
    // both came up, and openbox manages windows, within generous deadlines.
    explicit XDesktopSession(std::string xtool, bool windowManager = true,
                             const std::string& screen = "1024x768x24")
        : m_xtool(std::move(xtool)), m_home("xsession") {
        if (!m_home.ok()) {
            return;
        }
        for (const char* dir : {"config", "data", "cache", "runtime"}) {
            mkdir(m_home.file(dir).c_str(), 0700);
        }
        if (!StartServer(screen)) {
            return;
        }
        if (windowManager) {
            m_wm = Start({"openbox", "--sm-disable"}, {});
            if (m_wm < 0 || !WaitForWindowManager()) {
                return;
            }
        }
        m_ok = true;
    }
    ~XDesktopSession() {
        for (auto it = m_started.rbegin(); it != m_started.rend(); ++it) {
            Stop(*it);
        }
        Stop(m_wm);
        Stop(m_server);
    }
    XDesktopSession(const XDesktopSession&) = delete;
    XDesktopSession& operator=(const XDesktopSession&) = delete;

    bool ok() const { return m_ok; }
    // ":N"
    const std::string& display() const { return m_display; }
    // The session's private home (config, data, cache and runtime dirs in it).
    const TempDir& home() const { return m_home; }

    // The environment of a program on this display: the caller's, with
    // DISPLAY, a private HOME and XDG directories, no session bus of the
    // caller's, and the extra "NAME=value" entries last (they win).
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> env;
        const char* replaced[] = {
            "DISPLAY=",         "HOME=",           "XDG_CONFIG_HOME=",
            "XDG_DATA_HOME=",   "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR=",
            "WAYLAND_DISPLAY=", "XAUTHORITY=",     "DBUS_SESSION_BUS_ADDRESS="};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            bool keep = true;
            for (const char* name : replaced) {
                keep = keep && std::strncmp(*entry, name, std::strlen(name)) != 0;
            }
            if (keep) {
                env.push_back(*entry);
            }
        }
        env.push_back("DISPLAY=" + m_display);
        env.push_back("HOME=" + m_home.path());
        env.push_back("XDG_CONFIG_HOME=" + m_home.file("config"));
        env.push_back("XDG_DATA_HOME=" + m_home.file("data"));
        env.push_back("XDG_CACHE_HOME=" + m_home.file("cache"));
        env.push_back("XDG_RUNTIME_DIR=" + m_home.file("runtime"));
        for (const std::string& e : extra) {
            env.push_back(e);
        }
        return env;
    }

    // Starts a program on the display (found in PATH when args[0] has no
    // '/'); it is stopped with the session unless it ended before. -1 when
    // it cannot be started.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                bool stopWithSession = true) {
        std::vector<std::string> env = Environment(extraEnv);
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
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (pid > 0 && stopWithSession) {
            m_started.push_back(pid);
        }
        return pid;
    }

    // Stops the X server (and with it every client's connection) before the
    // session ends.
    void StopServer() { Stop(m_server); }

    // Saves the screen as a PNG file; true when written.
    bool Screenshot(const std::string& file) { return Run({m_xtool, "shot", file}) == 0; }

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
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!Ended(pid, status)) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Runs a program on the display to its end; its exit status, or -1.
    int Run(const std::vector<std::string>& args, int timeoutMs = 60000) {
        pid_t pid = Start(args, {}, false);
        int status = 0;
        if (pid < 0 || !WaitEnded(pid, timeoutMs, &status)) {
            if (pid > 0) {
                Stop(pid);
            }
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Stops a program (SIGTERM, then SIGKILL after 5 s) and its process
    // group, and reaps it.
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
    bool StartServer(const std::string& screen) {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        m_server = fork();
        if (m_server == 0) {
            close(fds[0]);
            setpgid(0, 0);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_server < 0) {
            close(fds[0]);
            return false;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) {
                if (Ended(m_server)) {
                    break;
                }
                continue;
            }
            char c = 0;
            if (read(fds[0], &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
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

    // openbox drops map requests that come while it is still starting, even
    // after it has announced itself: programs are started once it has
    // managed a probe window.
    bool WaitForWindowManager() { return Run({m_xtool, "managed"}, 120000) == 0; }

    std::string m_xtool;
    TempDir m_home;
    std::string m_display;
    pid_t m_server = -1;
    pid_t m_wm = -1;
    std::vector<pid_t> m_started;
    bool m_ok = false;
};
