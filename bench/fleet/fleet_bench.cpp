// Benchmark of a machine room: 250 computers (network namespaces on one
// bridge, this machine's limit), each running one NUT upsmon secondary and
// one Ampwarden monitor (AwService on link kind 2, polling every 2 s as by
// default): 500 clients of one UPS. The same fleet is served twice in one
// run: by AwService serving the simulated UPS, and by NUT's upsd with its
// dummy driver and its primary upsmon. For each we measure, from the moment
// the serving side decides to shut down (FSD appears in ups.status, seen by a
// probe inside the serving computer every 2 ms) to each secondary starting
// its shutdown (upsmon runs its shutdown command; AwService's countdown runs
// out), the minimum, median, p99 and maximum; how many never learned of it;
// and the serving side's CPU, idle with the fleet logged in and during the
// shutdown.
//
//   fleet_bench [computers]      (default 250)
//
//   fleet_bench [computers] --tls
//
// with every client on TLS (STARTTLS, the server's certificate checked
// against the authority that signed it): AwService with its certificate and
// key files, our monitors with remotetls and remotecafile; upsd with its NSS
// database (CERTPATH, CERTIDENT), every upsmon with FORCESSL and CERTVERIFY.
//
// AwService decides after the crisis countdown of a mains failure (one
// minute); NUT's primary decides when told (upsmon -c fsd) ten seconds after
// its UPS went on battery. Runs as root; removes every namespace, link,
// process and file it made.
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gwcomm/netfixture.h"
#include "gwcomm/tlsfixture.h"
#include "gwcomm/upsserver.h"
#include "gwcomm/upssimfixture.h"
#include "room/netroom.h"
#include "room/roommembers.h"

namespace {

using SystemClock = std::chrono::system_clock;
using Time = SystemClock::time_point;

constexpr const char* kCode = "fleet-code";
constexpr const char* kUpsd = "/lib/nut/upsd";
constexpr const char* kDummy = "/lib/nut/dummy-ups";
constexpr int kIdleSeconds = 30;
constexpr int kUpsmonPollSeconds = 5;  // NUT's default POLLFREQ
constexpr int kLearnSeconds = 60;  // after the decision, a secondary that has not acted never will
// What our monitor prints when its countdown ends and its shutdown begins.
constexpr const char* kShutdownMark = "ran out: this computer shuts down now";

// CPU seconds (user and system) of a process or thread, from its /proc
// stat file.
double CpuOfFile(const std::string& statFile) {
    std::ifstream in(statFile);
    std::string text((std::istreambuf_iterator<char>(in)), {});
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

double CpuOf(const std::vector<pid_t>& pids) {
    double s = 0;
    for (pid_t p : pids) {
        s += CpuOfFile("/proc/" + std::to_string(p) + "/stat");
    }
    return s;
}

// The /proc stat file of the process's thread of that name, or "".
std::string ThreadStat(pid_t pid, const std::string& name) {
    std::error_code e;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& t : std::filesystem::directory_iterator(tasks, e)) {
        std::ifstream comm(t.path().string() + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) {
            return t.path().string() + "/stat";
        }
    }
    return "";
}

std::optional<Time> ModifiedAt(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Time(std::chrono::duration_cast<SystemClock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Reads the output of many processes at once and notes when each first
// printed a line holding `mark`.
class MarkWatcher {
public:
    explicit MarkWatcher(std::string mark) : m_mark(std::move(mark)) {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        m_thread = std::thread([this] { Loop(); });
    }
    ~MarkWatcher() {
        m_stop = true;
        m_thread.join();
        for (auto& [fd, w] : m_watched) {
            close(fd);
        }
        close(m_epoll);
    }
    void Add(int fd, int index) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_watched[fd] = Watched{index, {}};
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
    }
    std::optional<Time> SeenAt(int index) {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_seen.find(index);
        return it == m_seen.end() ? std::nullopt : std::optional<Time>(it->second);
    }

private:
    struct Watched {
        int index;
        std::string pending;
    };
    void Loop() {
        epoll_event events[64];
        while (!m_stop) {
            const int n = epoll_wait(m_epoll, events, 64, 100);
            const Time now = SystemClock::now();
            for (int i = 0; i < n; ++i) {
                char buf[4096];
                const ssize_t got = read(events[i].data.fd, buf, sizeof buf);
                std::lock_guard<std::mutex> g(m_mutex);
                auto it = m_watched.find(events[i].data.fd);
                if (it == m_watched.end()) {
                    continue;
                }
                if (got <= 0) {
                    epoll_ctl(m_epoll, EPOLL_CTL_DEL, events[i].data.fd, nullptr);
                    continue;
                }
                it->second.pending.append(buf, static_cast<std::size_t>(got));
                if (it->second.pending.find(m_mark) != std::string::npos &&
                    !m_seen.count(it->second.index)) {
                    m_seen[it->second.index] = now;
                }
                // Only the tail can hold the start of a mark cut in two.
                if (it->second.pending.size() > 4 * m_mark.size()) {
                    it->second.pending.erase(0, it->second.pending.size() - m_mark.size());
                }
            }
        }
    }
    std::string m_mark;
    int m_epoll = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::map<int, Watched> m_watched;
    std::map<int, Time> m_seen;
    std::thread m_thread;
};

struct Figures {
    std::vector<double> oursMs, nutMs;
    int oursLost = 0, nutLost = 0;
};

// CPU of a part of the serving side: idle with the fleet logged in (ms a
// minute), and from the decision until every secondary had acted.
struct Cpu {
    std::string of;
    double idleMsPerMinute = 0;
    double shutdownMs = 0;
    double shutdownSeconds = 0;
};

// Samples one CPU reader over the idle time and over the shutdown.
class CpuMeter {
public:
    CpuMeter(std::string of, std::function<double()> read) : m_read(std::move(read)) {
        m_cpu.of = std::move(of);
    }
    void StartIdle() { m_mark = m_read(); }
    void EndIdle(int seconds) { m_cpu.idleMsPerMinute = (m_read() - m_mark) * 60000.0 / seconds; }
    void StartShutdown() {
        m_mark = m_read();
        m_start = std::chrono::steady_clock::now();
    }
    void EndShutdown() {
        m_cpu.shutdownMs = (m_read() - m_mark) * 1000.0;
        m_cpu.shutdownSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }
    const Cpu& Result() const { return m_cpu; }

private:
    std::function<double()> m_read;
    Cpu m_cpu;
    double m_mark = 0;
    std::chrono::steady_clock::time_point m_start{};
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void PrintRow(const char* server, const char* clients, const std::vector<double>& ms, int lost) {
    std::printf(
        "%-10s %-18s %5zu learned %4d lost  min %7.0f  median %7.0f  p99 %7.0f  max %7.0f ms\n",
        server, clients, ms.size(), lost, Percentile(ms, 0), Percentile(ms, 0.5),
        Percentile(ms, 0.99), Percentile(ms, 1));
}

struct Fleet {
    netroom::Room& room;
    std::string dir;
    std::string bin;
    std::string server;  // address of the serving computer
    std::string serverNs;
    std::vector<std::string> computers;
    std::string shmPrefix;
    const tlsfix::Certificates* tls = nullptr;  // every client on TLS when set
};

// What our monitor's settings and upsmon's configuration add to go over TLS.
std::string MonitorTls(const Fleet& f) {
    return f.tls == nullptr ? "" : "[NETWORK]\nremotetls=1\nremotecafile=" + f.tls->ca + "\n";
}
std::string UpsmonTls(const Fleet& f) {
    return f.tls == nullptr ? "" : "CERTPATH " + f.tls->clientDb + "\nCERTVERIFY 1\nFORCESSL 1\n";
}

// What the server says, asked from inside the serving computer.
std::string Ask(Fleet& f, const std::string& request, bool login) {
    std::string reply;
    f.room.Within(f.serverNs, [&] {
        gwnet::RawClient c(netroom::kUpsPort);
        if (!c.Connected()) {
            return;
        }
        if (login &&
            !(c.Ask("USERNAME probe") == "OK" && c.Ask(std::string("PASSWORD ") + kCode) == "OK")) {
            return;
        }
        reply = c.Ask(request);
    });
    return reply;
}

bool WaitFor(Fleet& f, const std::string& request, const std::string& reply, int seconds,
             bool login) {
    for (int i = 0; i < seconds * 5; ++i) {
        if (Ask(f, request, login) == reply) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Watches ups.status from inside the serving computer until it carries FSD;
// the moment it first did.
std::optional<Time> WaitForFsd(Fleet& f, int seconds, bool login) {
    std::optional<Time> at;
    f.room.Within(f.serverNs, [&] {
        gwnet::RawClient c(netroom::kUpsPort);
        if (login) {
            c.Ask("USERNAME probe");
            c.Ask(std::string("PASSWORD ") + kCode);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (c.Ask("GET VAR ups ups.status").find("FSD") != std::string::npos) {
                at = SystemClock::now();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    return at;
}

// Starts the fleet's clients: in each computer one AwService monitor and one
// upsmon. Their output markers go to the watcher.
std::vector<pid_t> StartClients(Fleet& f, const std::string& run, MarkWatcher& watcher) {
    std::vector<pid_t> pids;
    // The starts are spread over upsmon's polling interval, as computers of a
    // room come up at different times: the moments at which they poll are
    // then spread evenly, whatever the server, and so is when they learn.
    const auto t0 = std::chrono::steady_clock::now();
    const auto spacing = std::chrono::milliseconds(kUpsmonPollSeconds * 1000) /
                         static_cast<int>(std::max<std::size_t>(1, f.computers.size()));
    for (std::size_t i = 0; i < f.computers.size(); ++i) {
        std::this_thread::sleep_until(t0 + spacing * static_cast<int>(i));
        const std::string ours = f.dir + run + "/ours" + std::to_string(i);
        netroom::MakeServiceHome(f.bin, ours,
                                 netroom::MonitorSettings(f.server, kCode, 2) + MonitorTls(f));
        int out = -1;
        const pid_t p = f.room.Start(
            f.computers[i], {f.bin + "AwService", "-service"},
            netroom::ServiceEnvironment(ours, f.shmPrefix + run + std::to_string(i) + "_"), "",
            &out);
        if (p > 0 && out >= 0) {
            watcher.Add(out, static_cast<int>(i));
            pids.push_back(p);
        }
        const std::string nut = f.dir + run + "/nut" + std::to_string(i);
        netroom::WriteUpsmonConf(nut, f.server, kCode, kUpsmonPollSeconds);
        std::ofstream(nut + "/upsmon.conf", std::ios::app) << UpsmonTls(f);
        pids.push_back(f.room.Start(f.computers[i], netroom::UpsmonCommand(nut),
                                    netroom::UpsmonEnvironment(nut), nut + "/upsmon.log"));
    }
    return pids;
}

// After the decision: waits until every secondary has acted or kLearnSeconds
// passed, and fills the figures.
void Collect(Fleet& f, const std::string& run, MarkWatcher& watcher, Time decided, Figures& fig) {
    const std::size_t n = f.computers.size();
    std::vector<std::optional<Time>> ours(n), nut(n);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kLearnSeconds);
    for (;;) {
        std::size_t done = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!ours[i]) {
                ours[i] = watcher.SeenAt(static_cast<int>(i));
            }
            if (!nut[i]) {
                nut[i] = ModifiedAt(
                    netroom::UpsmonShutdownFile(f.dir + run + "/nut" + std::to_string(i)));
            }
            done += (ours[i] ? 1 : 0) + (nut[i] ? 1 : 0);
        }
        if (done == 2 * n || std::chrono::steady_clock::now() > until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (ours[i]) {
            fig.oursMs.push_back(
                std::chrono::duration<double, std::milli>(*ours[i] - decided).count());
        } else {
            ++fig.oursLost;
        }
        if (nut[i]) {
            fig.nutMs.push_back(
                std::chrono::duration<double, std::milli>(*nut[i] - decided).count());
        } else {
            ++fig.nutLost;
        }
    }
}

void StopAll(Fleet& f, std::vector<pid_t>& pids) {
    for (pid_t p : pids) {
        f.room.Stop(p, SIGKILL);
    }
    pids.clear();
}

// With the fleet logged in: the CPU over kIdleSeconds, then the trigger, the
// decision (FSD seen), and each secondary's shutdown with the CPU meanwhile.
bool Measure(Fleet& f, const std::string& run, MarkWatcher& watcher, std::vector<CpuMeter>& meters,
             const std::function<void()>& trigger, int decisionSeconds, bool login, Figures& fig,
             std::vector<Cpu>& cpu) {
    for (CpuMeter& m : meters) {
        m.StartIdle();
    }
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    for (CpuMeter& m : meters) {
        m.EndIdle(kIdleSeconds);
    }
    trigger();
    const std::optional<Time> decided = WaitForFsd(f, decisionSeconds, login);
    if (!decided) {
        std::fprintf(stderr, "the server never announced FSD\n");
        return false;
    }
    for (CpuMeter& m : meters) {
        m.StartShutdown();
    }
    Collect(f, run, watcher, *decided, fig);
    for (CpuMeter& m : meters) {
        m.EndShutdown();
        cpu.push_back(m.Result());
    }
    return true;
}

bool RunAmpwarden(Fleet& f, Figures& fig, std::vector<Cpu>& cpu) {
    upssim::Simulator sim({"--drain", "0.01"});
    if (sim.Path().empty()) {
        return false;
    }
    const std::string home = f.dir + "a/server";
    netroom::MakeServiceHome(
        f.bin, home,
        "[PORTS]\nCOM9=" + sim.Path() + "\n[CONFIG]\nlink=3\ncomm=9\nisnetcontrol=1\nloadver=" +
            kCode + "\nnetport=" + std::to_string(netroom::kUpsPort) +
            "\n[POWER]\niscloseups=1\niscloseupstime=2\n[CRISIS]\nisacfaildelay=1\n"
            "isacfaildelaytime=1\n" +
            (f.tls == nullptr
                 ? std::string()
                 : "[NETWORK]\ncertfile=" + f.tls->cert + "\nkeyfile=" + f.tls->key + "\n"));
    std::vector<pid_t> server = {f.room.Start(
        f.serverNs, {f.bin + "AwService", "-service"},
        netroom::ServiceEnvironment(home, f.shmPrefix + "as_"), home + "/service.log")};
    if (!WaitFor(f, "GET VAR ups ups.status", "VAR ups ups.status \"OL\"", 60, true)) {
        std::fprintf(stderr, "AwService does not serve the UPS\n");
        return false;
    }
    MarkWatcher watcher(kShutdownMark);
    std::vector<pid_t> clients = StartClients(f, "a", watcher);
    const std::string all = "NUMLOGINS ups " + std::to_string(2 * f.computers.size());
    if (!WaitFor(f, "GET NUMLOGINS ups", all, 300, true)) {
        std::fprintf(stderr, "not every client logged in to AwService: %s\n",
                     Ask(f, "GET NUMLOGINS ups", true).c_str());
    }
    const std::string serverThread = ThreadStat(server[0], CUpsServer::kThreadName);
    std::vector<CpuMeter> meters = {
        CpuMeter("AwService's UPS server thread", [&] { return CpuOfFile(serverThread); }),
        CpuMeter("AwService, all of it", [&] { return CpuOf(server); })};
    // The crisis countdown of the mains failure takes a minute.
    const bool ok = Measure(
        f, "a", watcher, meters, [&] { sim.Send("mains fail"); }, 180, true, fig, cpu);
    StopAll(f, clients);
    StopAll(f, server);
    return ok;
}

bool RunNut(Fleet& f, Figures& fig, std::vector<Cpu>& cpu) {
    const std::string home = f.dir + "n/server";
    std::error_code e;
    std::filesystem::create_directories(home, e);
    std::ofstream(home + "/ups.conf")
        << "[ups]\n driver = dummy-ups\n port = ups.dev\n desc = \"fleet\"\n";
    std::ofstream(home + "/upsd.conf")
        << "LISTEN 0.0.0.0 " << netroom::kUpsPort << "\nMAXCONN 4096\n"
        << (f.tls == nullptr ? std::string()
                             : "CERTPATH " + f.tls->serverDb + "\nCERTIDENT \"" +
                                   tlsfix::kServerNick + "\" \"" + tlsfix::kNssPassword + "\"\n");
    std::ofstream(home + "/upsd.users")
        << "[monitor]\n password = " << kCode
        << "\n upsmon secondary\n[admin]\n password = " << kCode << "\n upsmon primary\n";
    std::ofstream(home + "/ups.dev") << "ups.status: OL\ninput.voltage: 230\nbattery.charge: 100\n";
    std::ofstream(home + "/upsmon.conf")
        << "MONITOR ups@127.0.0.1:" << netroom::kUpsPort << " 1 admin " << kCode
        << " primary\nMINSUPPLIES 1\nSHUTDOWNCMD \"/bin/touch " << home
        << "/primary-shutdown\"\nPOLLFREQ 5\nPOLLFREQALERT 5\nHOSTSYNC 15\nDEADTIME 15\n"
           "FINALDELAY 0\nPOWERDOWNFLAG "
        << home << "/killpower\n"
        << UpsmonTls(f);
    for (const char* file : {"/ups.conf", "/upsd.conf", "/upsd.users", "/upsmon.conf"}) {
        chmod((home + file).c_str(), 0600);
    }
    // Each in the mount namespace where the pid files' directory is home.
    auto inHome = [&](const std::vector<std::string>& argv) {
        std::vector<std::string> cmd = netroom::UpsmonCommand(home);
        cmd.resize(8);
        cmd.insert(cmd.end(), argv.begin(), argv.end());
        return cmd;
    };
    auto start = [&](const std::vector<std::string>& argv, const std::string& log) {
        return f.room.Start(f.serverNs, inHome(argv), netroom::UpsmonEnvironment(home),
                            home + "/" + log);
    };
    std::vector<pid_t> server;
    server.push_back(start({kUpsd, "-F", "-u", "root"}, "upsd.log"));
    server.push_back(start({kDummy, "-a", "ups", "-F", "-u", "root"}, "driver.log"));
    if (!WaitFor(f, "GET VAR ups ups.status", "VAR ups ups.status \"OL\"", 60, false)) {
        std::fprintf(stderr, "upsd does not serve the UPS\n");
        return false;
    }
    server.push_back(start({netroom::kUpsmon, "-F", "-p", "-u", "root"}, "upsmon.log"));
    MarkWatcher watcher(kShutdownMark);
    std::vector<pid_t> clients = StartClients(f, "n", watcher);
    const std::string all = "NUMLOGINS ups " + std::to_string(2 * f.computers.size() + 1);
    if (!WaitFor(f, "GET NUMLOGINS ups", all, 300, false)) {
        std::fprintf(stderr, "not every client logged in to upsd: %s\n",
                     Ask(f, "GET NUMLOGINS ups", false).c_str());
    }
    std::vector<CpuMeter> meters = {
        CpuMeter("upsd", [&] { return CpuOf({server[0]}); }),
        CpuMeter("upsd, its driver and primary upsmon", [&] { return CpuOf(server); })};
    // On battery, then ten seconds later the primary is told to shut down.
    auto trigger = [&] {
        std::ofstream(home + "/ups.dev")
            << "ups.status: OB\ninput.voltage: 0\nbattery.charge: 90\n";
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::vector<std::string> fsd = inHome({netroom::kUpsmon, "-c", "fsd"});
        fsd.insert(fsd.begin(), {netroom::IpTool(), "netns", "exec", f.serverNs});
        const pid_t p = netroom::Spawn(fsd, netroom::UpsmonEnvironment(home), home + "/fsd.log");
        if (p > 0) {
            waitpid(p, nullptr, 0);
        }
    };
    const bool ok = Measure(f, "n", watcher, meters, trigger, 60, false, fig, cpu);
    StopAll(f, clients);
    StopAll(f, server);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int computers = 250;
    bool tls = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tls") {
            tls = true;
        } else {
            computers = std::max(1, std::atoi(argv[i]));
        }
    }
    if (geteuid() != 0 || netroom::IpTool().empty() || access(netroom::kUpsmon, X_OK) != 0 ||
        access(kUpsd, X_OK) != 0 || access(kDummy, X_OK) != 0 || access("/run/nut", F_OK) != 0) {
        std::fprintf(stderr,
                     "fleet_bench needs root, iproute2 and NUT's upsd, dummy-ups and upsmon\n");
        return 2;
    }
    if (tls && !tlsfix::Installed()) {
        std::fprintf(stderr, "fleet_bench --tls needs openssl and NSS's tools (libnss3-tools)\n");
        return 2;
    }
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    char pattern[] = "/tmp/aw_fleet_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string dir = std::string(pattern) + "/";
    const std::string tag = "f" + std::to_string(getpid() % 100000);
    bool ok = true;
    // The server's certificate names the serving computer's address.
    tlsfix::Certificates certs;
    if (tls && !tlsfix::Make(pattern, certs, "IP:" + netroom::Address(0, 1))) {
        std::fprintf(stderr, "the certificates could not be made (%s/tls.log)\n", pattern);
        return 1;
    }
    Figures ours, nut;
    std::vector<Cpu> cpu;
    {
        netroom::Room room(tag);
        Fleet f{room, dir, upssim::ProgramDir(),  netroom::Address(0, 1),
                "",   {},  "awfleet" + tag + "_", tls ? &certs : nullptr};
        f.serverNs = room.AddComputer(0, 1);
        for (int i = 0; i < computers && ok; ++i) {
            f.computers.push_back(room.AddComputer(1 + i / 250, 1 + i % 250));
            ok = !f.computers.back().empty();
        }
        if (!room.Ok() || f.serverNs.empty() || !ok) {
            std::fprintf(stderr, "the room's namespaces could not be made\n");
            ok = false;
        }
        std::printf(
            "fleet_bench: %d computers, each one upsmon (POLLFREQ 5) and one Ampwarden monitor "
            "(scantime 2): %d clients%s\n",
            computers, 2 * computers, tls ? ", every one on TLS" : "");
        std::fflush(stdout);
        ok = ok && RunAmpwarden(f, ours, cpu);
        ok = ok && RunNut(f, nut, cpu);
        netroom::RemoveSharedMemory(f.shmPrefix);
    }
    std::error_code e;
    std::filesystem::remove_all(dir, e);
    if (!ok) {
        return 1;
    }
    std::printf("from the server's decision (FSD) to each secondary starting its shutdown:\n");
    PrintRow("AwService", "Ampwarden monitors", ours.oursMs, ours.oursLost);
    PrintRow("AwService", "NUT upsmon", ours.nutMs, ours.nutLost);
    PrintRow("upsd", "Ampwarden monitors", nut.oursMs, nut.oursLost);
    PrintRow("upsd", "NUT upsmon", nut.nutMs, nut.nutLost);
    for (const Cpu& c : cpu) {
        std::printf("%-36s CPU idle %8.1f ms a minute; during the shutdown %7.1f ms in %.1f s\n",
                    c.of.c_str(), c.idleMsPerMinute, c.shutdownMs, c.shutdownSeconds);
    }
    const bool none = ours.oursLost + ours.nutLost == 0;
    const double p99 = Percentile(ours.oursMs, 0.99);
    const bool fast = p99 >= 0 && p99 < 1000;
    // upsmon learns at its next poll, so both spread over its interval; a
    // server that answers later moves the whole spread. Sampling alone moves
    // a median or p99 of 250 by some tens of milliseconds.
    const double slack = 100;
    const bool nutLevel = ours.nutLost == 0 &&
                          Percentile(ours.nutMs, 0.5) <= Percentile(nut.nutMs, 0.5) + slack &&
                          Percentile(ours.nutMs, 0.99) <= Percentile(nut.nutMs, 0.99) + slack;
    // The server thread against upsd, per minute of each window.
    auto perMinute = [](const Cpu& c) {
        return c.shutdownMs * 60.0 / std::max(c.shutdownSeconds, 1e-3);
    };
    const bool cpuOk = cpu.size() == 4 && cpu[0].idleMsPerMinute <= cpu[2].idleMsPerMinute &&
                       perMinute(cpu[0]) <= perMinute(cpu[2]);
    std::printf(
        "goals: none lost %s; Ampwarden monitors p99 < 1 s %s; upsmon no later than under upsd "
        "(median and p99, within %.0f ms) %s; server CPU no more than upsd's %s\n",
        none ? "met" : "NOT met", fast ? "met" : "NOT met", slack, nutLevel ? "met" : "NOT met",
        cpuOk ? "met" : "NOT met");
    return 0;
}
