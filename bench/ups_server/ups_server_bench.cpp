// Benchmark of the network UPS server: 200 clients, each logged in, read
// LIST VAR once a second; we measure every reply's time (request written to
// END line read) and the server process's CPU. The baseline is a plain TCP
// echo server in the same kind of child process, answering the same clients'
// same requests with a reply of the same length, in the same run. Then what
// a room of quiet and slow monitors costs: the server's CPU while idle, with
// and without 1024 logged-in clients that say nothing (the echo server idle
// beside it), and its memory once each of them has asked for many replies
// without reading one.
//
//   ups_server_bench [seconds [clients [room]]]   (defaults: 30 s, 200, 1024)
//
// The server is configured as the product configures it: from a settings
// file's [NETWORK] section, read by the UPS module's own reader. Each server
// runs in its own child process so that its CPU time and memory can be read
// from /proc apart from the clients'. Requests are spread evenly over the
// second, as independent monitoring computers would send them.
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "gwcomm/netsocket.h"
#include "gwcomm/networksettings.h"
#include "gwcomm/nutlinebuffer.h"
#include "gwcomm/upsserver.h"

namespace {

constexpr const char* kPassword = "bench-code";

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

UpsStatus BenchStatus() {
    UpsStatus s;
    s.connected = true;
    s.inputVoltage = 229.8f;
    s.inputFrequency = 50.0f;
    s.outputVoltage = 230.1f;
    s.outputFrequency = 50.0f;
    s.outputLoad = 37.0f;
    s.batteryCapacity = 100.0f;
    s.temperature = 29.5f;
    s.batteryVoltage = 27;
    return s;
}

// CPU seconds (user + system) of a process so far.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::strtoull(field.c_str(), nullptr, 10);
        } else if (i == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The echo baseline: for every line received it writes `reply` (a block of
// the LIST VAR reply's length), without parsing or state.
[[noreturn]] void RunEchoServer(int listenFd, const std::string& reply) {
    std::vector<pollfd> fds{{listenFd, POLLIN, 0}};
    std::vector<std::string> pending(1);
    for (;;) {
        poll(fds.data(), fds.size(), 1000);
        if (fds[0].revents & POLLIN) {
            int c;
            while ((c = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                fds.push_back({c, POLLIN, 0});
                pending.emplace_back();
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) {
                continue;
            }
            char buf[4096];
            const ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
            if (n <= 0) {
                // A client that left is no longer waited on.
                close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            for (ssize_t k = 0; k < n; ++k) {
                if (buf[k] == '\n') {
                    SendAll(fds[i].fd, reply, 1000);
                }
            }
        }
    }
}

struct Result {
    std::vector<double> replyMs;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    int failures = 0;
};

struct Conn {
    int fd = -1;
    CNutLineBuffer in{1 << 16};
    std::int64_t nextSend = 0;
    std::int64_t sentAt = 0;
    bool waiting = false;
};

// Opens `clients` connections, logged in when asked.
std::vector<Conn> Open(int port, int clients, bool login) {
    std::vector<Conn> conns(static_cast<std::size_t>(clients));
    const std::uint32_t lo = (127u << 24) | 1u;
    for (Conn& c : conns) {
        c.fd = ConnectTcp(lo, port, 2000);
        if (c.fd < 0) {
            std::fprintf(stderr, "connect failed: %s\n", std::strerror(errno));
            std::exit(1);
        }
        if (login) {
            SendAll(c.fd, std::string("USERNAME bench\nPASSWORD ") + kPassword + "\n", 1000);
            int oks = 0;
            std::string line;
            while (oks < 2) {
                if (WaitReadable(c.fd, 2000) <= 0) {
                    std::fprintf(stderr, "login timed out\n");
                    std::exit(1);
                }
                char buf[256];
                const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    std::fprintf(stderr, "login failed\n");
                    std::exit(1);
                }
                c.in.Append(buf, static_cast<std::size_t>(n));
                while (c.in.Next(line) == 1) {
                    if (line != "OK") {
                        std::fprintf(stderr, "login refused: %s\n", line.c_str());
                        std::exit(1);
                    }
                    ++oks;
                }
            }
        }
    }
    return conns;
}

// Drives `clients` connections from one thread: connect, optionally log in,
// then one LIST VAR per second per client for `seconds`.
Result Drive(int port, int clients, int seconds, bool login, pid_t serverPid) {
    Result r;
    std::vector<Conn> conns = Open(port, clients, login);
    const std::string request = "LIST VAR ups\n";
    const std::string endLine = "END LIST VAR ups";
    const std::int64_t start = NowNs() + 100000000;
    const std::int64_t spacing = 1000000000LL / clients;
    for (std::size_t i = 0; i < conns.size(); ++i) {
        conns[i].nextSend = start + static_cast<std::int64_t>(i) * spacing;
    }
    const std::int64_t end = start + static_cast<std::int64_t>(seconds) * 1000000000LL;
    const double cpu0 = CpuSeconds(serverPid);
    std::vector<pollfd> fds(conns.size());
    std::string line;
    for (;;) {
        const std::int64_t now = NowNs();
        bool anyWaiting = false;
        std::int64_t nextEvent = end;
        for (std::size_t i = 0; i < conns.size(); ++i) {
            Conn& c = conns[i];
            if (!c.waiting && c.nextSend <= now && c.nextSend < end) {
                c.sentAt = NowNs();
                send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
                c.waiting = true;
                c.nextSend += 1000000000LL;
            }
            anyWaiting = anyWaiting || c.waiting;
            if (!c.waiting && c.nextSend < end) {
                nextEvent = std::min(nextEvent, c.nextSend);
            }
            fds[i] = {c.fd, static_cast<short>(c.waiting ? POLLIN : 0), 0};
        }
        if (now >= end && !anyWaiting) {
            break;
        }
        long timeoutMs = (nextEvent - NowNs()) / 1000000;
        timeoutMs = std::max(0L, std::min(timeoutMs, anyWaiting ? 1000L : timeoutMs));
        if (poll(fds.data(), fds.size(), static_cast<int>(timeoutMs)) <= 0) {
            if (anyWaiting && NowNs() > end + 5000000000LL) {
                ++r.failures;
                break;
            }
            continue;
        }
        for (std::size_t i = 0; i < conns.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) {
                continue;
            }
            Conn& c = conns[i];
            char buf[8192];
            const ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) {
                ++r.failures;
                c.waiting = false;
                c.nextSend = end;
                continue;
            }
            c.in.Append(buf, static_cast<std::size_t>(n));
            while (c.in.Next(line) == 1) {
                if (line == endLine) {
                    r.replyMs.push_back(static_cast<double>(NowNs() - c.sentAt) / 1e6);
                    c.waiting = false;
                } else if (line.rfind("ERR", 0) == 0) {
                    ++r.failures;
                    c.waiting = false;
                }
            }
        }
    }
    r.cpuSeconds = CpuSeconds(serverPid) - cpu0;
    r.wallSeconds = static_cast<double>(NowNs() - start) / 1e9;
    for (Conn& c : conns) {
        close(c.fd);
    }
    return r;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Resident memory of a process, in kB.
long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// CPU milliseconds of a process over `seconds` of wall time.
double CpuMsOver(pid_t pid, int seconds) {
    const double before = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return (CpuSeconds(pid) - before) * 1000.0;
}

// The room: idle CPU of both servers, then the UPS server's CPU and memory
// with `room` quiet logged-in clients, then with each of them asking for
// replies that it never reads.
void MeasureRoom(int upsPort, pid_t upsPid, pid_t echoPid, int room, std::size_t replySize) {
    const int idleSeconds = 10;
    const double echoIdle = CpuMsOver(echoPid, idleSeconds);
    const double upsIdle = CpuMsOver(upsPid, idleSeconds);
    const long rssEmpty = RssKb(upsPid);
    std::vector<Conn> conns = Open(upsPort, room, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double upsQuiet = CpuMsOver(upsPid, idleSeconds);
    const long rssQuiet = RssKb(upsPid);
    // Slow readers: a small receive window each, so that the replies pile
    // up at the server rather than in this process's socket buffers.
    std::string burst;
    constexpr int kAsked = 400;
    for (int i = 0; i < kAsked; ++i) {
        burst += "LIST VAR ups\n";
    }
    for (Conn& c : conns) {
        const int small = 4096;
        setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        send(c.fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long rssSlow = RssKb(upsPid);
    for (Conn& c : conns) {
        close(c.fd);
    }
    std::printf(
        "idle CPU over %d s: tcp echo %.1f ms, ups server %.1f ms, ups server with %d "
        "quiet clients %.1f ms\n",
        idleSeconds, echoIdle, upsIdle, room, upsQuiet);
    std::printf(
        "ups server memory: %ld kB empty, %ld kB with %d quiet clients (%.1f kB each), "
        "%ld kB when each has asked for %zu bytes of replies and read none (%.1f kB each)\n",
        rssEmpty, rssQuiet, room, static_cast<double>(rssQuiet - rssEmpty) / room, rssSlow,
        kAsked * replySize, static_cast<double>(rssSlow - rssEmpty) / room);
}

void Report(const char* name, const Result& r) {
    std::printf(
        "%-12s replies %7zu  failures %d  median %.3f ms  p99 %.3f ms  max %.3f ms  "
        "server CPU %.2f s (%.2f %% of one core)\n",
        name, r.replyMs.size(), r.failures, Percentile(r.replyMs, 0.5), Percentile(r.replyMs, 0.99),
        Percentile(r.replyMs, 1.0), r.cpuSeconds, 100.0 * r.cpuSeconds / r.wallSeconds);
}

int ListenLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl((127u << 24) | 1u);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(fd, 512);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int clients = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const int room = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1024;

    // The clients of this process need a descriptor each.
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, static_cast<rlim_t>(std::max(clients, room)) + 64);
    setrlimit(RLIMIT_NOFILE, &rl);

    // The server's configuration as a user writes it; the bound of clients
    // only when the bench asks for more than the default.
    char dirTemplate[] = "/tmp/aw_ups_server_bench_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (dir == nullptr) {
        return 1;
    }
    const std::string ini = std::string(dir) + "/ampwarden.ini";
    {
        std::ofstream out(ini);
        out << "[NETWORK]\nlisten=127.0.0.1\n";
        const int needed = std::max(clients, room) + 8;
        if (needed > UpsServerSettings().maxClients) {
            out << "maxclients=" << needed << "\n";
        }
    }

    // The length of the server's LIST VAR reply, for the echo's reply block.
    std::string listVar = "BEGIN LIST VAR ups\n";
    for (const auto& v : UpsStatusToNutVariables(BenchStatus())) {
        listVar += "VAR ups " + v.first + " \"" + v.second + "\"\n";
    }
    listVar += "END LIST VAR ups\n";

    // Baseline: the echo server.
    int echoPort = 0;
    const int echoFd = ListenLoopback(echoPort);
    const pid_t echoPid = fork();
    if (echoPid == 0) {
        RunEchoServer(echoFd, listVar);
    }
    close(echoFd);

    // The UPS server, in its own process as in the service.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return 1;
    }
    const pid_t upsPid = fork();
    if (upsPid == 0) {
        close(pipeFds[0]);
        // Port 0: any free one, as no netport would give.
        const UpsServerSettings s = ServerSettingsFor(0, kPassword, ini);
        CUpsServer server;
        server.Update(BenchStatus());
        int port = server.Start(s) ? server.Port() : 0;
        if (write(pipeFds[1], &port, sizeof port) != sizeof port) {
            _exit(1);
        }
        for (;;) {
            pause();
        }
    }
    close(pipeFds[1]);
    int upsPort = 0;
    if (read(pipeFds[0], &upsPort, sizeof upsPort) != sizeof upsPort || upsPort == 0) {
        std::fprintf(stderr, "UPS server did not start\n");
        kill(echoPid, SIGKILL);
        kill(upsPid, SIGKILL);
        return 1;
    }

    std::printf(
        "ups_server_bench: %d clients, LIST VAR once a second each, %d s per server, "
        "reply %zu bytes\n",
        clients, seconds, listVar.size());
    const Result echo = Drive(echoPort, clients, seconds, false, echoPid);
    const Result ups = Drive(upsPort, clients, seconds, true, upsPid);
    Report("tcp echo", echo);
    Report("ups server", ups);
    const double p99 = Percentile(ups.replyMs, 0.99);
    std::printf("goal p99 < 5 ms: %s (p99 %.3f ms, echo p99 %.3f ms)\n",
                p99 < 5.0 ? "met" : "NOT met", p99, Percentile(echo.replyMs, 0.99));

    MeasureRoom(upsPort, upsPid, echoPid, room, listVar.size());

    kill(echoPid, SIGTERM);
    kill(upsPid, SIGTERM);
    unlink(ini.c_str());
    rmdir(dir);
    waitpid(echoPid, nullptr, 0);
    waitpid(upsPid, nullptr, 0);
    return (ups.failures == 0 && echo.failures == 0) ? 0 : 1;
}
