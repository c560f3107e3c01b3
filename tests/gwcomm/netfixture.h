// Test helpers for the network UPS link: a raw protocol client on loopback,
// a free port, and NUT's own programs (upsd, dummy-ups, upsc) started in a
// private directory and stopped by their process ids.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gwcomm/netsocket.h"
#include "gwcomm/nutlinebuffer.h"

extern char** environ;

namespace gwnet {

// Whether a TCP port of address can be bound now.
inline bool PortBindable(const char* address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address, &sa.sin_addr);
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return ok;
}

// A port that nothing listens on right now, for a server that a test starts
// on it a moment later. It is drawn at random below the kernel's range of
// ephemeral ports: a port the kernel hands out for bind(0) is one it also
// gives to outgoing connections, of this test or of any other running at the
// same time, which could hold it by the time the server binds it.
inline int FreePort(const char* address = "127.0.0.1") {
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    constexpr int kLowest = 20000;
    if (ephemeralLow > kLowest + 1000) {
        static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
        std::uniform_int_distribution<int> pick(kLowest, ephemeralLow - 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int port = pick(random);
            if (PortBindable(address, port)) {
                return port;
            }
        }
    }
    // A machine whose ephemeral range starts low: the kernel's choice.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, address, &sa.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    close(fd);
    return ntohs(sa.sin_port);
}

inline std::uint32_t Loopback(int last) {
    return (127u << 24) | static_cast<std::uint32_t>(last);
}

// A connection to port of 127.0.0.1 from the source address `from` (host
// order), or -1.
inline int ConnectFrom(std::uint32_t from, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    src.sin_addr.s_addr = htonl(from);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(static_cast<std::uint16_t>(port));
    dst.sin_addr.s_addr = htonl(Loopback(1));
    if (fd >= 0 && (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
                    connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Where a RawClient connects from, when not from the address it connects to.
struct From {
    std::uint32_t address;
};

// One protocol connection, line by line.
class RawClient {
public:
    explicit RawClient(int port, std::uint32_t address = Loopback(1)) : m_in(1 << 20) {
        m_fd = ConnectTcp(address, port, 2000);
    }
    // To 127.0.0.1 from another loopback address.
    RawClient(int port, From from) : m_in(1 << 20) { m_fd = ConnectFrom(from.address, port); }
    ~RawClient() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool Connected() const { return m_fd >= 0; }
    bool Send(const std::string& bytes, int timeoutMs = 2000) {
        return SendAll(m_fd, bytes, timeoutMs) == 1;
    }
    // The next line, or "<closed>" / "<timeout>".
    std::string Line(int timeoutMs = 2000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        for (;;) {
            if (m_in.Next(line) == 1) {
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || WaitReadable(m_fd, static_cast<int>(left)) <= 0) {
                return "<timeout>";
            }
            char buf[65536];
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                return "<closed>";
            }
            m_in.Append(buf, static_cast<std::size_t>(n));
        }
    }
    std::string Ask(const std::string& line) {
        Send(line + "\n");
        return Line();
    }
    // Every line of a LIST reply after its BEGIN line, END line included.
    std::vector<std::string> List(const std::string& request) {
        std::vector<std::string> lines;
        const std::string first = Ask(request);
        lines.push_back(first);
        if (first.rfind("BEGIN ", 0) != 0) {
            return lines;
        }
        for (int i = 0; i < 1000; ++i) {
            const std::string l = Line();
            lines.push_back(l);
            if (l.rfind("END ", 0) == 0 || l[0] == '<') {
                break;
            }
        }
        return lines;
    }

private:
    int m_fd = -1;
    CNutLineBuffer m_in;
};

// count connections from the source address `from` (host order) that send
// nothing; their descriptors, for the caller to close.
inline std::vector<int> IdleConnections(int port, std::uint32_t from, int count) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        if (const int fd = ConnectFrom(from, port); fd >= 0) {
            fds.push_back(fd);
        }
    }
    return fds;
}

inline void CloseAll(std::vector<int>& fds) {
    for (int fd : fds) {
        close(fd);
    }
    fds.clear();
}

inline bool Executable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// Starts a program with extra environment entries; its output goes to log.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& log) {
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) {
        envs.emplace_back(*e);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> a;
    for (const auto& s : argv) {
        a.push_back(const_cast<char*>(s.c_str()));
    }
    a.push_back(nullptr);
    std::vector<char*> e;
    for (const auto& s : envs) {
        e.push_back(const_cast<char*>(s.c_str()));
    }
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Stops exactly the process we started and reaps it.
inline void Stop(pid_t& pid) {
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Starts NUT's upsmon with its files in dir. upsmon keeps its pid file in a
// fixed system directory and refuses to start while the pid there lives, so
// that two test runs on one machine (two build trees) would stop each other:
// as root it runs in a mount namespace of its own where that directory is dir.
inline pid_t SpawnUpsmon(const std::string& upsmon, const std::string& dir,
                         std::vector<std::string> args, const std::string& log) {
    const char* runDir = "/run/nut";
    struct stat st {};
    std::vector<std::string> argv;
    if (geteuid() == 0 && stat(runDir, &st) == 0 && S_ISDIR(st.st_mode) &&
        Executable("/usr/bin/unshare")) {
        argv = {"/usr/bin/unshare",
                "--mount",
                "--propagation",
                "private",
                "/bin/sh",
                "-c",
                std::string("mount --bind \"$0\" ") + runDir + " && exec \"$@\"",
                dir};
    }
    argv.push_back(upsmon);
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(argv, {"NUT_CONFPATH=" + dir, "NUT_STATEPATH=" + dir, "NUT_ALTPIDPATH=" + dir},
                 log);
}

// Runs a program to its end and returns its standard output and error.
inline std::string RunOutput(const std::vector<std::string>& argv, const std::string& log,
                             int* status = nullptr) {
    unlink(log.c_str());
    pid_t pid = Spawn(argv, {}, log);
    int st = -1;
    if (pid > 0) {
        waitpid(pid, &st, 0);
    }
    if (status != nullptr) {
        *status = st;
    }
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text, int mode = 0600) {
    std::ofstream(path) << text;
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

inline std::string TempDir() {
    char tmpl[] = "/tmp/aw_gwnet_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d != nullptr ? d : "";
}

}  // namespace gwnet
