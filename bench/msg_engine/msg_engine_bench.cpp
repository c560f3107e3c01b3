// Benchmark of the local message engine: one-way delivery latency (median
// and p99) from SendMsg in one process to OnReceive in another, and the
// throughput of 4-item groups, each against a Unix-domain socket that moves
// the same encoded group between the same two processes in the same run;
// then what one idle member costs: the CPU time and wake-ups of its engine
// thread over a quiet period, against a thread blocked on a socket read.
//
//   msg_engine_bench [--idle-seconds=N] [latency-groups [throughput-groups [interval-us]]]
//
// --idle-seconds sets the quiet period (default 60; 0 skips the section).
//
// The socket baseline is kept lean: its sender encodes each group and
// writes it as one packet; its receiver reads the packet and takes the time
// stamp from a fixed offset without decoding. The engine's receiver decodes
// every group and calls OnReceive. Latency groups are paced (interval-us,
// busy-waited) so that each is delivered to an idle receiver; throughput
// groups are sent back to back.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contracts/ovlmsg.h"
#include "ovmsgeng/channellayout.h"

namespace {

// Ids of the benchmark's groups; the time stamp comes first so that the
// socket receiver finds it at a fixed offset.
constexpr UINT kStampId = 62001;
constexpr UINT kCounterId = 62002;
constexpr UINT kLevelId = 62003;
constexpr UINT kStateId = 62004;
constexpr std::size_t kStampOffset = 4 + 1 + 4;  // count, kind, id

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

COvfDataGroup MakeGroup(std::int64_t stamp, int counter) {
    COvfDataGroup group;
    COvfData item;
    item.m_nID = kStampId;
    item.Set_long(static_cast<long>(stamp));
    group.Add(item);
    group.Add(counter, kCounterId);
    item.m_nID = kLevelId;
    item.Set_float(231.5f);
    group.Add(item);
    group.Add("OnLine", kStateId);
    return group;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void BusyWaitUntil(std::int64_t ns) {
    while (NowNs() < ns) {
    }
}

// ---- receiving side (a child process) --------------------------------------

// What every receiver reports: one latency per group (latency runs) or the
// time of the last group and the number received (throughput runs).
class CEngineReceiver : public COvLMsg {
public:
    CEngineReceiver(std::size_t expected, bool keepLatencies)
        : m_expected(expected), m_keep(keepLatencies) {
        m_latencies.reserve(expected);
    }
    ~CEngineReceiver() override { LeaveEngine(); }

    void OnReceive(COvfDataGroup* group, UINT) override {
        std::int64_t now = NowNs();
        if (m_keep) {
            m_latencies.push_back(now - (*group)[kStampId].Get_long());
        }
        std::size_t counter = static_cast<std::size_t>((*group)[kCounterId].Get_int());
        ++m_received;
        if (counter + 1 == m_expected) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastNs = now;
            m_done = true;
            m_cond.notify_all();
        }
    }
    void WaitDone() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [&] { return m_done; });
    }

    std::size_t m_expected;
    bool m_keep;
    std::vector<std::int64_t> m_latencies;
    std::size_t m_received = 0;
    std::int64_t m_lastNs = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
};

int RunEngineChild(const char* channel, std::size_t expected, bool latency, int out) {
    CEngineReceiver receiver(expected, latency);
    if (!receiver.InitEngine(channel, CUIntArray(), nullptr, 0, 1024, 128)) {
        return 1;
    }
    char ready = 'R';
    WriteAll(out, &ready, 1);
    receiver.WaitDone();
    receiver.LeaveEngine();
    std::uint64_t count = latency ? receiver.m_latencies.size() : receiver.m_received;
    WriteAll(out, &count, sizeof count);
    WriteAll(out, &receiver.m_lastNs, sizeof receiver.m_lastNs);
    if (latency) {
        WriteAll(out, receiver.m_latencies.data(), count * sizeof(std::int64_t));
    }
    return 0;
}

int RunSocketChild(int sock, std::size_t expected, bool latency, int out) {
    std::vector<std::int64_t> latencies;
    latencies.reserve(expected);
    char ready = 'R';
    WriteAll(out, &ready, 1);
    BYTE buffer[65536];
    std::uint64_t received = 0;
    std::int64_t last = 0;
    while (received < expected) {
        ssize_t n = read(sock, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        last = NowNs();
        if (latency && static_cast<std::size_t>(n) >= kStampOffset + 8) {
            std::int64_t stamp;
            std::memcpy(&stamp, buffer + kStampOffset, sizeof stamp);
            latencies.push_back(last - stamp);
        }
        ++received;
    }
    std::uint64_t count = latency ? latencies.size() : received;
    WriteAll(out, &count, sizeof count);
    WriteAll(out, &last, sizeof last);
    if (latency) {
        WriteAll(out, latencies.data(), count * sizeof(std::int64_t));
    }
    return 0;
}

// ---- sending side ----------------------------------------------------------

struct Run {
    std::vector<std::int64_t> latencies;
    std::uint64_t received = 0;
    std::int64_t startNs = 0;
    std::int64_t lastNs = 0;
};

// Starts this program again as the receiver, with its report on a pipe.
pid_t SpawnChild(const std::vector<std::string>& args, int* report, int keepFd) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        std::vector<std::string> all = args;
        all.push_back(std::to_string(pipeFds[1]));
        std::vector<char*> argv;
        static char self[] = "/proc/self/exe";
        argv.push_back(self);
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        (void)keepFd;
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    *report = pipeFds[0];
    return pid;
}

bool Collect(int report, pid_t pid, bool latency, Run& run) {
    std::uint64_t count = 0;
    bool ok =
        ReadAll(report, &count, sizeof count) && ReadAll(report, &run.lastNs, sizeof run.lastNs);
    if (ok && latency) {
        run.latencies.resize(count);
        ok = ReadAll(report, run.latencies.data(), count * sizeof(std::int64_t));
    }
    run.received = count;
    close(report);
    int status = 0;
    waitpid(pid, &status, 0);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunEngine(std::size_t groups, bool latency, std::int64_t intervalNs, Run& run) {
    std::string channel = "Bench\\msg_engine." + std::to_string(getpid());
    COvLMsg sender;
    if (!sender.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128)) {
        return false;
    }
    int report = -1;
    pid_t pid = SpawnChild({"child-engine", channel, std::to_string(groups), latency ? "1" : "0"},
                           &report, -1);
    char ready;
    if (pid < 0 || !ReadAll(report, &ready, 1)) {
        return false;
    }
    run.startNs = NowNs();
    for (std::size_t i = 0; i < groups; ++i) {
        if (latency) {
            BusyWaitUntil(run.startNs + static_cast<std::int64_t>(i) * intervalNs);
        }
        sender.SendMsg(MakeGroup(NowNs(), static_cast<int>(i)), 0);
    }
    return Collect(report, pid, latency, run);
}

bool RunSocket(std::size_t groups, bool latency, std::int64_t intervalNs, Run& run) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) {
        return false;
    }
    int report = -1;
    pid_t pid = SpawnChild(
        {"child-socket", std::to_string(pair[1]), std::to_string(groups), latency ? "1" : "0"},
        &report, pair[1]);
    close(pair[1]);
    char ready;
    if (pid < 0 || !ReadAll(report, &ready, 1)) {
        return false;
    }
    std::vector<BYTE> bytes;
    run.startNs = NowNs();
    for (std::size_t i = 0; i < groups; ++i) {
        if (latency) {
            BusyWaitUntil(run.startNs + static_cast<std::int64_t>(i) * intervalNs);
        }
        bytes.clear();
        MakeGroup(NowNs(), static_cast<int>(i)).Encode(bytes);
        if (write(pair[0], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            break;
        }
    }
    bool ok = Collect(report, pid, latency, run);
    close(pair[0]);
    return ok;
}

// ---- idle cost -------------------------------------------------------------

// CPU time and context switches of some threads of this process, from the
// kernel's per-thread accounting (schedstat is in nanoseconds).
struct ThreadCost {
    std::uint64_t cpuNs = 0;
    std::uint64_t switches = 0;
};

std::set<pid_t> ThreadIds() {
    std::set<pid_t> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.') {
                ids.insert(static_cast<pid_t>(std::atoi(e->d_name)));
            }
        }
        closedir(dir);
    }
    return ids;
}

ThreadCost CostOf(const std::set<pid_t>& threads) {
    ThreadCost cost;
    for (pid_t tid : threads) {
        std::string task = "/proc/self/task/" + std::to_string(tid);
        std::uint64_t cpu = 0;
        std::ifstream(task + "/schedstat") >> cpu;
        cost.cpuNs += cpu;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.find("ctxt_switches:") != std::string::npos) {
                cost.switches +=
                    std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
            }
        }
    }
    return cost;
}

// Measures the threads that appear while start() runs, over seconds of
// quiet, and writes the cost to out.
template <typename Start>
int MeasureIdle(Start start, int seconds, int out) {
    std::set<pid_t> before = ThreadIds();
    if (!start()) {
        return 1;
    }
    std::set<pid_t> after = ThreadIds(), added;
    for (pid_t tid : after) {
        if (before.count(tid) == 0) {
            added.insert(tid);
        }
    }
    // Let the new threads reach their idle wait before the period starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ThreadCost first = CostOf(added);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    ThreadCost last = CostOf(added);
    std::uint64_t report[3] = {added.size(), last.cpuNs - first.cpuNs,
                               last.switches - first.switches};
    WriteAll(out, report, sizeof report);
    return 0;
}

int RunIdleEngineChild(const char* channel, int seconds, int out) {
    COvLMsg member;
    int rc = MeasureIdle(
        [&] { return member.InitEngine(channel, CUIntArray(), nullptr, 0, 1024, 128) != 0; },
        seconds, out);
    member.LeaveEngine();
    return rc;
}

// The floor: a thread that waits for data in a blocking read.
int RunIdleSocketChild(int seconds, int out) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) {
        return 1;
    }
    std::thread reader;
    int rc = MeasureIdle(
        [&] {
            reader = std::thread([fd = pair[1]] {
                char byte;
                while (read(fd, &byte, 1) > 0) {
                }
            });
            return true;
        },
        seconds, out);
    close(pair[0]);
    reader.join();
    close(pair[1]);
    return rc;
}

struct IdleCost {
    std::uint64_t threads = 0;
    std::uint64_t cpuNs = 0;
    std::uint64_t wakeups = 0;
};

bool RunIdle(bool engine, int seconds, IdleCost& cost) {
    std::string channel = "Bench\\msg_engine.idle." + std::to_string(getpid());
    int report = -1;
    pid_t pid =
        engine ? SpawnChild({"child-idle-engine", channel, std::to_string(seconds)}, &report, -1)
               : SpawnChild({"child-idle-socket", std::to_string(seconds)}, &report, -1);
    if (pid < 0) {
        return false;
    }
    std::uint64_t values[3] = {};
    bool ok = ReadAll(report, values, sizeof values);
    close(report);
    int status = 0;
    waitpid(pid, &status, 0);
    cost = {values[0], values[1], values[2]};
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Percentile(std::vector<std::int64_t> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return static_cast<double>(values[at]) / 1000.0;  // microseconds
}

// Drops the first groups, which pay for page faults and cold caches.
std::vector<std::int64_t> Steady(const std::vector<std::int64_t>& all) {
    std::size_t skip = std::min<std::size_t>(all.size() / 20, 200);
    return std::vector<std::int64_t>(all.begin() + static_cast<long>(skip), all.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "child-engine") == 0) {
        return RunEngineChild(argv[2], std::strtoul(argv[3], nullptr, 10),
                              std::strcmp(argv[4], "1") == 0, std::atoi(argv[5]));
    }
    if (argc == 6 && std::strcmp(argv[1], "child-socket") == 0) {
        return RunSocketChild(std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 10),
                              std::strcmp(argv[4], "1") == 0, std::atoi(argv[5]));
    }
    if (argc == 5 && std::strcmp(argv[1], "child-idle-engine") == 0) {
        return RunIdleEngineChild(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (argc == 4 && std::strcmp(argv[1], "child-idle-socket") == 0) {
        return RunIdleSocketChild(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    int idleSeconds = 60;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--idle-seconds=", 15) == 0) {
            idleSeconds = std::atoi(argv[i] + 15);
        } else {
            positional.push_back(argv[i]);
        }
    }
    auto arg = [&](std::size_t i) { return i < positional.size() ? positional[i] : nullptr; };
    std::size_t latencyGroups = arg(0) ? std::strtoul(arg(0), nullptr, 10) : 20000;
    std::size_t throughputGroups = arg(1) ? std::strtoul(arg(1), nullptr, 10) : 500000;
    std::int64_t intervalNs = (arg(2) ? std::atol(arg(2)) : 200) * 1000;
    Run engineLatency, socketLatency, engineThroughput, socketThroughput;
    if (!RunSocket(latencyGroups, true, intervalNs, socketLatency) ||
        !RunEngine(latencyGroups, true, intervalNs, engineLatency) ||
        !RunSocket(throughputGroups, false, 0, socketThroughput) ||
        !RunEngine(throughputGroups, false, 0, engineThroughput)) {
        std::fprintf(stderr, "msg_engine_bench: a run failed\n");
        return 1;
    }
    std::vector<std::int64_t> el = Steady(engineLatency.latencies);
    std::vector<std::int64_t> sl = Steady(socketLatency.latencies);
    double engineMedian = Percentile(el, 0.5), engineP99 = Percentile(el, 0.99);
    double socketMedian = Percentile(sl, 0.5), socketP99 = Percentile(sl, 0.99);
    auto rate = [](const Run& r) {
        double seconds = static_cast<double>(r.lastNs - r.startNs) / 1e9;
        return seconds > 0 ? static_cast<double>(r.received) / seconds : 0.0;
    };
    double engineRate = rate(engineThroughput), socketRate = rate(socketThroughput);
    std::vector<BYTE> sample;
    MakeGroup(0, 0).Encode(sample);

    std::printf("group: 4 items, %zu encoded bytes; channel shared memory: %zu bytes (%.2f MiB)\n",
                sample.size(), sizeof(ovmsgeng::ChannelLayout),
                static_cast<double>(sizeof(ovmsgeng::ChannelLayout)) / (1 << 20));
    std::printf("latency, %zu groups every %" PRId64 " us (us):\n", latencyGroups,
                intervalNs / 1000);
    std::printf("  engine  median %8.2f  p99 %8.2f  (%zu delivered)\n", engineMedian, engineP99,
                engineLatency.latencies.size());
    std::printf("  socket  median %8.2f  p99 %8.2f  (%zu delivered)\n", socketMedian, socketP99,
                socketLatency.latencies.size());
    std::printf("throughput, %zu groups back to back (groups/s):\n", throughputGroups);
    std::printf("  engine  %12.0f  (%" PRIu64 " delivered, %" PRIu64 " lost)\n", engineRate,
                engineThroughput.received, throughputGroups - engineThroughput.received);
    std::printf("  socket  %12.0f  (%" PRIu64 " delivered)\n", socketRate,
                socketThroughput.received);
    double latencyRatio = socketMedian > 0 ? engineMedian / socketMedian : 0;
    double p99Ratio = socketP99 > 0 ? engineP99 / socketP99 : 0;
    double rateRatio = socketRate > 0 ? engineRate / socketRate : 0;
    std::printf(
        "ratios: median latency engine/socket %.2f (goal <= 1.5), p99 %.2f, "
        "throughput engine/socket %.2f (goal >= 1.0), shm <= 16 MiB: %s\n",
        latencyRatio, p99Ratio, rateRatio,
        sizeof(ovmsgeng::ChannelLayout) <= (16u << 20) ? "yes" : "no");
    std::fflush(stdout);

    if (idleSeconds > 0) {
        // Both at once: the same machine load for both figures.
        IdleCost engineIdle, socketIdle;
        bool socketOk = false;
        std::thread socketRun([&] { socketOk = RunIdle(false, idleSeconds, socketIdle); });
        bool engineOk = RunIdle(true, idleSeconds, engineIdle);
        socketRun.join();
        if (!engineOk || !socketOk) {
            std::fprintf(stderr, "msg_engine_bench: an idle run failed\n");
            return 1;
        }
        std::printf("idle, one member alone on its channel for %d s:\n", idleSeconds);
        std::printf("  engine  %" PRIu64 " thread(s)  CPU %10.3f ms  wake-ups %6" PRIu64 "\n",
                    engineIdle.threads, static_cast<double>(engineIdle.cpuNs) / 1e6,
                    engineIdle.wakeups);
        std::printf("  socket  %" PRIu64 " thread(s)  CPU %10.3f ms  wake-ups %6" PRIu64
                    "  (a thread blocked in read)\n",
                    socketIdle.threads, static_cast<double>(socketIdle.cpuNs) / 1e6,
                    socketIdle.wakeups);
    }
    return 0;
}
