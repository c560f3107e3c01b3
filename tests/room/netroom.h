// A machine room in network namespaces, for the tests and benchmarks that
// need many computers on one UPS: one namespace holds a bridge, every other
// one is a computer with one private address on it (10.213.0.0/16, used
// only inside these namespaces), and programs run inside a computer by
// "ip netns exec". Everything made is undone when the room goes: the
// processes started (by their ids), then the namespaces, whose links go
// with them. Needs root and iproute2.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace netroom {

// The network the room's computers share, and its mask.
inline constexpr const char* kNetwork = "10.213";
inline constexpr int kPrefixLength = 16;

inline std::string IpTool() {
    for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (access(p, X_OK) == 0) {
            return p;
        }
    }
    return "";
}

// The address of computer (hi, lo) of the room.
inline std::string Address(int hi, int lo) {
    return std::string(kNetwork) + "." + std::to_string(hi) + "." + std::to_string(lo);
}

// Starts argv without a shell, with the environment and env, its output
// appended to log (when given), or written to a pipe whose reading end goes
// to *pipeOut (when that is given). The process id, or -1.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& log, int* pipeOut = nullptr) {
    // The given entries replace inherited ones of the same name.
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& given : env) {
            replaced = replaced || given.compare(0, name.size(), name) == 0;
        }
        if (!replaced) {
            all.push_back(entry);
        }
    }
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> a;
    for (const std::string& s : argv) {
        a.push_back(const_cast<char*>(s.c_str()));
    }
    a.push_back(nullptr);
    std::vector<char*> e;
    for (const std::string& s : all) {
        e.push_back(const_cast<char*>(s.c_str()));
    }
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int pipeFds[2] = {-1, -1};
    if (pipeOut != nullptr && pipe2(pipeFds, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
    } else {
        const std::string out = log.empty() ? "/dev/null" : log;
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    if (pipeFds[1] >= 0) {
        close(pipeFds[1]);
        *pipeOut = pipeFds[0];
    }
    return pid;
}

// Runs argv to its end: true when it exited with 0.
inline bool Run(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv, {}, "");
    int status = -1;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

class Room {
public:
    // prefix: a short tag of this room (namespace and link names start with
    // it; keep it under 8 characters).
    explicit Room(std::string prefix) : m_prefix(std::move(prefix)), m_ip(IpTool()) {
        m_bridge = m_prefix + "br";
        m_ok = !m_ip.empty() && geteuid() == 0 && Ip({"netns", "add", m_bridge});
        if (m_ok) {
            m_namespaces.push_back(m_bridge);
            m_ok = Ip({"-n", m_bridge, "link", "add", "br0", "type", "bridge"}) &&
                   Ip({"-n", m_bridge, "link", "set", "br0", "up"});
        }
    }
    ~Room() {
        for (pid_t pid : m_pids) {
            kill(pid, SIGKILL);
        }
        for (pid_t pid : m_pids) {
            waitpid(pid, nullptr, 0);
        }
        for (auto it = m_namespaces.rbegin(); it != m_namespaces.rend(); ++it) {
            Ip({"netns", "del", *it});
        }
    }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    bool Ok() const { return m_ok; }

    // A computer on the bridge with the address Address(hi, lo); its
    // namespace's name, or "" when it could not be made.
    std::string AddComputer(int hi, int lo) {
        const std::string ns = m_prefix + std::to_string(hi) + "x" + std::to_string(lo);
        const std::string port = "p" + std::to_string(m_namespaces.size());
        if (!Ip({"netns", "add", ns})) {
            return "";
        }
        m_namespaces.push_back(ns);
        const std::string cidr = Address(hi, lo) + "/" + std::to_string(kPrefixLength);
        const bool ok = Ip({"-n", m_bridge, "link", "add", port, "type", "veth", "peer", "name",
                            "eth0", "netns", ns}) &&
                        Ip({"-n", m_bridge, "link", "set", port, "master", "br0", "up"}) &&
                        Ip({"-n", ns, "addr", "add", cidr, "dev", "eth0"}) &&
                        Ip({"-n", ns, "link", "set", "eth0", "up"}) &&
                        Ip({"-n", ns, "link", "set", "lo", "up"});
        return ok ? ns : "";
    }

    // Starts argv inside the computer ns; the room stops it at its end.
    pid_t Start(const std::string& ns, std::vector<std::string> argv,
                const std::vector<std::string>& env, const std::string& log,
                int* pipeOut = nullptr) {
        argv.insert(argv.begin(), {m_ip, "netns", "exec", ns});
        const pid_t pid = Spawn(argv, env, log, pipeOut);
        if (pid > 0) {
            m_pids.push_back(pid);
        }
        return pid;
    }
    // Ends one process started here (as a computer's shutdown would) and
    // reaps it.
    void Stop(pid_t pid, int sig = SIGTERM) {
        for (auto it = m_pids.begin(); it != m_pids.end(); ++it) {
            if (*it == pid) {
                kill(pid, sig);
                bool reaped = false;
                for (int i = 0; i < 100 && !reaped; ++i) {
                    reaped = waitpid(pid, nullptr, WNOHANG) == pid;
                    if (!reaped) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                }
                if (!reaped) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
                m_pids.erase(it);
                return;
            }
        }
    }
    // Runs fn on a thread of this process that has entered the computer's
    // network namespace, and waits for it.
    void Within(const std::string& ns, const std::function<void()>& fn) {
        std::thread t([&] {
            const int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && setns(fd, CLONE_NEWNET) == 0) {
                fn();
            }
            if (fd >= 0) {
                close(fd);
            }
        });
        t.join();
    }

private:
    bool Ip(std::vector<std::string> args) {
        args.insert(args.begin(), m_ip);
        return Run(args);
    }

    std::string m_prefix;
    std::string m_ip;
    std::string m_bridge;
    bool m_ok = false;
    std::vector<std::string> m_namespaces;
    std::vector<pid_t> m_pids;
};

}  // namespace netroom
