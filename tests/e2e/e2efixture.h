// Running the real programs of the system for the end-to-end tests: a
// private program directory (the shipped database, the power-off tool,
// settings), a private runtime directory and channel namespace, the
// recording power backend, and AwService as a child process with its output
// kept in a file, stopped by its process id.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gwcomm/upssimfixture.h"
#include "support/eventually.h"
#include "support/tempdir.h"

extern char** environ;

namespace e2e {

using Clock = std::chrono::steady_clock;

// The program directory of one test: AMPWARDEN_HOME, AMPWARDEN_RUNTIME_DIR
// and an own AMPWARDEN_NAMESPACE for this process and its children.
class CHome {
public:
    CHome() {
        UseOwnNamespace("t_e2e_");
        std::error_code error;
        std::filesystem::copy_file(Bin() + "gridwarden.mdb", m_dir.file("gridwarden.mdb"), error);
        std::filesystem::create_symlink(Bin() + "Powerdown", m_dir.file("Powerdown"), error);
        std::filesystem::create_directory(m_dir.file("run"), error);
        setenv("AMPWARDEN_HOME", m_dir.path().c_str(), 1);
        setenv("AMPWARDEN_RUNTIME_DIR", m_dir.file("run").c_str(), 1);
        setenv("AMPWARDEN_POWER_BACKEND", ("record:" + PowerFile()).c_str(), 1);
    }
    ~CHome() { unsetenv("AMPWARDEN_HOME"); }

    static std::string Bin() { return upssim::ProgramDir(); }
    const std::string& Dir() const { return m_dir.path(); }
    std::string File(const std::string& name) const { return m_dir.file(name); }
    std::string PowerFile() const { return m_dir.file("power.txt"); }
    void Settings(const std::string& text) const { WriteText(m_dir.file("ampwarden.ini"), text); }

private:
    TempDir m_dir{"e2e"};
};

// A program of the build directory as a child; killed by its pid when this
// goes, if it still runs.
class CProgram {
public:
    CProgram(const std::string& name, std::vector<std::string> args,
             const std::vector<std::string>& extraEnv, const std::string& output) {
        const std::string program = CHome::Bin() + name;
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) !=
            0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CProgram() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int sig) const { kill(m_pid, sig); }
    // Waits up to timeoutMs for the end: the wait status, or -1 while it runs.
    int Wait(int timeoutMs) {
        if (m_ended) {
            return m_status;
        }
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                m_status = status;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < end);
        return -1;
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = -1;
};

// Polls done() until it holds or timeoutMs passed, every 20 ms: a condition
// of the real programs reads their files or connects to a server.
inline bool Eventually(const std::function<bool()>& done, int timeoutMs) {
    return awtest::Eventually(done, timeoutMs,
                              [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
}

}  // namespace e2e
