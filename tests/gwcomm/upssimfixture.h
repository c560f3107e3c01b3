// Pieces for running the UPS module against the simulator: the upssim
// process (started from the directory of the running program, its standard
// input for state changes, its standard output collected line by line), a
// private program directory whose [PORTS] table maps a COM number to the
// simulator's terminal, and another channel member that records what it
// receives with the time it arrived.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contracts/ovlmsg.h"

extern char** environ;

namespace upssim {

using Clock = std::chrono::steady_clock;

inline std::string ProgramDir() {
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string dir(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return dir.substr(0, dir.rfind('/') + 1);
}

// The simulator process; stopped (by its pid) when this goes.
class Simulator {
public:
    explicit Simulator(std::vector<std::string> args = {}) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string program = ProgramDir() + "upssim";
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
        m_reader = std::thread([this] { ReadLoop(); });
        const std::string terminal =
            WaitLine([](const std::string& l) { return l.rfind("/dev/", 0) == 0; }, 5000);
        // Terminal numbers are reused at once: a module of another test (or
        // one that outlives this simulator) that opens "/dev/pts/N" again
        // would take a later simulator's line. The line is named by a link
        // of this simulator's own, gone with it, instead.
        char pattern[] = "/tmp/aw_upssim_XXXXXX";
        if (!terminal.empty() && mkdtemp(pattern) != nullptr) {
            m_linkDir = pattern;
            const std::string link = m_linkDir + "/ups";
            if (symlink(terminal.c_str(), link.c_str()) == 0) {
                m_path = link;
            }
        }
    }
    ~Simulator() {
        if (!m_linkDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_linkDir, ignored);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_in >= 0) {
            close(m_in);
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
        if (m_out >= 0) {
            close(m_out);
        }
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The simulator's line: a link to its terminal that lives as long as it.
    const std::string& Path() const { return m_path; }
    // One state change ("mains fail" ...).
    void Send(const std::string& command) {
        const std::string line = command + "\n";
        if (write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return;
        }
    }
    // Waits until a line printed (from the start) satisfies match.
    template <typename Match>
    std::string WaitLine(Match match, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::string found;
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const std::string& l : m_lines) {
                if (match(l)) {
                    found = l;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    bool WaitEvent(const std::string& text, int timeoutMs) {
        return !WaitLine([&](const std::string& l) { return l.find(text) != std::string::npos; },
                         timeoutMs)
                    .empty();
    }

private:
    void ReadLoop() {
        std::string pending;
        char buffer[512];
        ssize_t n;
        while ((n = read(m_out, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            std::lock_guard<std::mutex> lock(m_mutex);
            while ((end = pending.find('\n')) != std::string::npos) {
                m_lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
            m_changed.notify_all();
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_path;  // the link to the terminal
    std::string m_linkDir;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// A private program directory, AMPWARDEN_HOME while it lives.
class Home {
public:
    Home() {
        char pattern[] = "/tmp/aw_gwcomm_XXXXXX";
        m_dir = mkdtemp(pattern);
        m_dir += "/";
        setenv("AMPWARDEN_HOME", m_dir.c_str(), 1);
    }
    ~Home() {
        unsetenv("AMPWARDEN_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // Writes the settings file with the [PORTS] table and any other lines.
    void Settings(const std::string& text) const {
        std::ofstream(m_dir + "ampwarden.ini", std::ios::trunc) << text;
    }

private:
    std::string m_dir;
};

// Another member of the channel: keeps every item received with its time.
class Peer : public COvLMsg {
public:
    struct Seen {
        COvfData item;
        Clock::time_point at;
    };
    ~Peer() override { LeaveEngine(); }
    bool Join(const std::string& channel) {
        return InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) != 0;
    }
    void OnReceive(COvfDataGroup* group, UINT) override {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < group->GetSize(); ++i) {
            m_seen.push_back({group->GetAt(i), now});
        }
        m_changed.notify_all();
    }
    // How many items have arrived: a mark to wait from.
    std::size_t Mark() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen.size();
    }
    // Waits for item id with an int value after the mark: its arrival time,
    // or nothing after timeoutMs.
    bool WaitFor(UINT id, int value, int timeoutMs, std::size_t from = 0,
                 Clock::time_point* at = nullptr) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (std::size_t i = from; i < m_seen.size(); ++i) {
                if (m_seen[i].item.m_nID == id && m_seen[i].item.Get_int() == value) {
                    if (at != nullptr) {
                        *at = m_seen[i].at;
                    }
                    return true;
                }
            }
            return false;
        });
    }
    // Every value of id received after the mark.
    std::vector<COvfData> Items(UINT id, std::size_t from = 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<COvfData> items;
        for (std::size_t i = from; i < m_seen.size(); ++i) {
            if (m_seen[i].item.m_nID == id) {
                items.push_back(m_seen[i].item);
            }
        }
        return items;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};

}  // namespace upssim
