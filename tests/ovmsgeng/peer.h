// What the engine tests share with their helper program msgeng_peer: the
// test item ids, and a child process whose standard output the test reads.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "contracts/wintypes.h"

extern char** environ;

namespace peer {

// Ids outside the system's dictionary: the engine does not care what they mean.
inline constexpr UINT kPing = 60001;    // int: sent by the test, answered by echo peers
inline constexpr UINT kPong = 60002;    // int: the ping answered
inline constexpr UINT kPeer = 60003;    // int: index of the peer that sent the group
inline constexpr UINT kText = 60004;    // string
inline constexpr UINT kClose = 60005;   // int: closes a group, placed last
inline constexpr UINT kCountA = 60006;  // int: flood counter, first copy
inline constexpr UINT kCountB = 60007;  // int: flood counter, second copy

// The helper program beside the test binary.
inline std::string HelperPath() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/') + 1) + "msgeng_peer";
}

// A helper run with its standard output (and, on request, its standard
// error) on pipes, and its standard input on a pipe whose end closes it.
class Child {
public:
    explicit Child(const std::vector<std::string>& args) {
        int out[2], err[2], in[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::string path = HelperPath();
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
    }
    ~Child() {
        if (m_pid > 0) {
            Kill(SIGKILL);
            Wait();
        }
        for (int fd : {m_in, m_out, m_err}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }

    // The next line of standard output, or "" after timeoutMs / at its end.
    std::string ReadLine(int timeoutMs = 5000) { return ReadFrom(m_out, m_outBuffer, timeoutMs); }
    // Everything on standard error until the child closes it.
    std::string ReadErrors() {
        std::string all;
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_err, buffer, sizeof buffer)) > 0) {
            all.append(buffer, static_cast<std::size_t>(n));
        }
        return all;
    }
    // Closes the child's standard input (the echo peer ends on it).
    void CloseInput() {
        if (m_in >= 0) {
            close(m_in);
            m_in = -1;
        }
    }
    void Kill(int sig) {
        if (m_pid > 0) {
            kill(m_pid, sig);
        }
    }
    pid_t Pid() const { return m_pid; }
    // Waits until the child has stopped on a signal; false if it ended.
    bool WaitStopped() {
        int status = 0;
        while (waitpid(m_pid, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        return WIFSTOPPED(status);
    }
    // The exit status once the child ends within timeoutMs (-1: not a normal
    // exit); past that it is killed and the result is -2.
    int WaitWithin(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pid > 0) {
            int status = 0;
            pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Kill(SIGKILL);
                Wait();
                return -2;
            }
            usleep(10000);
        }
        return -1;
    }
    // The exit status (-1: not normal exit).
    int Wait() {
        if (m_pid <= 0) {
            return -1;
        }
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static std::string ReadFrom(int fd, std::string& buffer, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::size_t nl = buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) {
                return "";
            }
            struct pollfd p {
                fd, POLLIN, 0
            };
            if (poll(&p, 1, static_cast<int>(left)) <= 0) {
                continue;
            }
            char chunk[512];
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0) {
                return "";
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1, m_err = -1;
    std::string m_outBuffer;
};

}  // namespace peer
