// A desktop of a test's own: Xvfb on a display it picks itself
// (-displayfd), the openbox window manager, optionally a classic system
// tray (trayer) and a private session bus with a notification server
// (dunst). Everything is stopped, and its processes reaped, when the object
// goes. Tests point DISPLAY and DBUS_SESSION_BUS_ADDRESS at it with Use().
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class XSession {
public:
    struct Options {
        bool windowManager = true;
        bool tray = false;
        bool sessionBus = false;
        bool notifications = false;
        std::string geometry = "1024x768x24";
    };

    XSession() : XSession(Options()) {}
    explicit XSession(const Options& options) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        std::string fd = std::to_string(fds[1]);
        pid_t xvfb = Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", options.geometry, "-nolisten",
                            "tcp", "-noreset"},
                           {}, fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (xvfb < 0 || number.empty()) {
            return;
        }
        m_pids.push_back(xvfb);
        m_display = ":" + number;
        if (options.sessionBus) {
            StartBus();
        }
        if (options.windowManager) {
            m_pids.push_back(Spawn({"openbox", "--sm-disable"}, Env()));
            // Windows mapped before the manager runs are moved when it
            // takes them: wait until it has announced itself.
            for (int i = 0;
                 i < 200 &&
                 Run({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"}) != 0;
                 ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            WaitUntilManaging();
        }
        if (options.tray) {
            StartTray();
        }
        if (options.notifications && !m_bus.empty()) {
            StartNotifications();
        }
    }
    ~XSession() {
        for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it) {
            Stop(*it);
        }
        if (!m_busConfig.empty()) {
            std::remove(m_busConfig.c_str());
        }
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return !m_display.empty(); }
    const std::string& display() const { return m_display; }
    const std::string& bus() const { return m_bus; }

    // This process talks to this desktop from now on.
    void Use() const {
        setenv("DISPLAY", m_display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XAUTHORITY");
        if (!m_bus.empty()) {
            setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1);
        }
    }

    // The environment entries that reach this desktop.
    std::vector<std::string> Env() const {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) == 0 ||
                entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 ||
                entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
                entry.rfind("WAYLAND_DISPLAY=", 0) == 0) {
                continue;
            }
            env.push_back(entry);
        }
        env.push_back("DISPLAY=" + m_display);
        env.push_back("QT_QPA_PLATFORM=xcb");
        if (!m_bus.empty()) {
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_bus);
        }
        return env;
    }

    // A classic tray (started now, or again after StopTray).
    void StartTray() {
        m_tray = Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                        "--width", "120", "--height", "32", "--SetDockType", "true",
                        "--transparent", "false", "--tint", "0x303030"},
                       Env());
        if (m_tray > 0) {
            m_pids.push_back(m_tray);
        }
    }
    void StopTray() {
        if (m_tray > 0) {
            Stop(m_tray);
            Forget(m_tray);
            m_tray = -1;
        }
    }
    // The notification server on the session bus.
    void StartNotifications() {
        m_dunst = Spawn({"dunst"}, Env());
        if (m_dunst > 0) {
            m_pids.push_back(m_dunst);
        }
    }
    void StopNotifications() {
        if (m_dunst > 0) {
            Stop(m_dunst);
            Forget(m_dunst);
            m_dunst = -1;
        }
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

    // Runs a command of this desktop to its end: what it wrote to its
    // standard output ("" when it could not be run).
    std::string Output(const std::vector<std::string>& args) const {
        int out[2];
        if (pipe(out) != 0) {
            return "";
        }
        pid_t pid = Spawn(args, Env(), -1, out[1]);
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

    // Runs a command of this desktop to its end: its exit status.
    int Run(const std::vector<std::string>& args) const {
        pid_t pid = Spawn(args, Env());
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // stdoutFd: where the command's standard output goes (-1: nowhere).
    static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       int keepFd = -1, int stdoutFd = -1) {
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
        (void)keepFd;  // pipes are inherited: no O_CLOEXEC on them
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
        int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                              env.empty() ? environ : envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

private:
    // openbox announces itself before it handles requests, and a window
    // mapped in between is never managed nor shown (a tray started then
    // stays invisible). Wait until a probe window is shown, mapping a new
    // probe when the manager dropped one.
    void WaitUntilManaging() const {
        const std::vector<std::string> shown = {
            "sh", "-c",
            "w=$(xdotool search --classname '^awprobe$' | head -n 1) && [ -n \"$w\" ] && "
            "xwininfo -id \"$w\" | grep -q IsViewable"};
        bool managing = false;
        for (int probe = 0; probe < 20 && !managing; ++probe) {
            pid_t pid = Spawn({"xmessage", "-name", "awprobe", "probe"}, Env());
            for (int i = 0; i < 40 && !managing; ++i) {
                managing = Run(shown) == 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            Stop(pid);
        }
    }
    void StartBus() {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        std::string fd = std::to_string(out[1]);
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
        pid_t pid = Spawn(
            {"dbus-daemon", "--config-file=" + m_busConfig, "--nofork", "--print-address=" + fd},
            Env(), out[1]);
        close(out[1]);
        std::string address;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            address += c;
        }
        close(out[0]);
        if (pid > 0 && !address.empty()) {
            m_pids.push_back(pid);
            m_bus = address;
        }
    }
    static void Stop(pid_t pid) {
        if (pid <= 0) {
            return;
        }
        kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    void Forget(pid_t pid) {
        for (auto it = m_pids.begin(); it != m_pids.end(); ++it) {
            if (*it == pid) {
                m_pids.erase(it);
                return;
            }
        }
    }

    std::string m_display;
    std::string m_bus;
    std::string m_busConfig;
    std::vector<pid_t> m_pids;
    pid_t m_tray = -1;
    pid_t m_dunst = -1;
};
