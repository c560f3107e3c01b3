// ups_idle_bench: what the UPS module costs while nothing happens. The
// module (CGwComm in a process of its own, polling its own simulator at
// 2400 baud) runs with its network server off and on; beside it, in the same
// run and over the same window, NUT's serial Megatec driver (nutdrv_qx,
// protocol q1) polls another simulator at the same interval behind NUT's
// upsd. Each is measured over the window after a warm-up: CPU time (the
// scheduler's run time of every thread, and the clock ticks as a
// cross-check), wake-ups per second by thread, resident and proportional
// memory. Continuous polling (scantime 0) is measured too, for the record.
//
// Goal: the module with its server on uses no more CPU than NUT's driver and
// upsd together.
//
//   ups_idle_bench [seconds (60)] [scan seconds (1)]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "contracts/items.h"
#include "gwcomm/gwcomm.h"
#include "gwcomm/nutdriverfixture.h"
#include "gwcomm/upssimfixture.h"
#include "processstats.h"

extern char** environ;

namespace {

constexpr int kBaud = 2400;
constexpr int kWarmUpSeconds = 5;

// The module alone in this process until SIGTERM.
int RunModule(const std::string& channel) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    GwCommOptions options;
    options.channel = channel;
    CGwComm module(options);
    if (module.Initialize(0) == 0) {
        return 1;
    }
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}

pid_t SpawnModule(const std::string& channel) {
    const std::string self = upssim::ProgramDir() + "ups_idle_bench";
    std::vector<std::string> args = {self, "--module", channel};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

// One of our set-ups: a simulator, a channel with the settings the service
// would publish, the module's process, and a member that sees it connect.
struct OurSetup {
    const char* name;
    int scan;
    bool server;
    int com;
    std::unique_ptr<upssim::Simulator> sim;
    std::string channel;
    upssim::Peer peer;
    pid_t pid = -1;
    int netPort = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--module") {
        return RunModule(argv[2]);
    }
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const int scan = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const std::string tag = std::to_string(getpid());
    setenv("AMPWARDEN_NAMESPACE", ("bench_ups_idle_" + tag + "_").c_str(), 1);

    OurSetup ours[] = {{"Ampwarden module, server off", scan, false, 9, nullptr, {}, {}},
                       {"Ampwarden module, server on", scan, true, 10, nullptr, {}, {}},
                       {"Ampwarden module, continuous polling", 0, false, 11, nullptr, {}, {}}};
    upssim::Home home;
    std::string ports = "[NETWORK]\nlisten=127.0.0.1\n[PORTS]\n";
    for (OurSetup& s : ours) {
        s.sim = std::make_unique<upssim::Simulator>(
            std::vector<std::string>{"--baud", std::to_string(kBaud)});
        if (s.sim->Path().empty()) {
            std::fprintf(stderr, "upssim did not start\n");
            return 1;
        }
        ports += "COM" + std::to_string(s.com) + "=" + s.sim->Path() + "\n";
    }
    home.Settings(ports);

    for (OurSetup& s : ours) {
        s.channel = "Bench\\ups_idle." + std::to_string(s.com) + "." + tag;
        if (!s.peer.Join(s.channel)) {
            std::fprintf(stderr, "cannot join the channel\n");
            return 1;
        }
        COvfDataGroup settings;
        settings.Add(3, kItemLink);
        settings.Add(s.com, kItemComm);
        settings.Add(kBaud, kItemBaud);
        settings.Add(s.scan, kItemScanTime);
        settings.Add(2, kItemCommStopDegree);
        settings.Add(s.server ? 1 : 0, kItemIsNetControl);
        settings.Add("bench-code", kItemLoadVer);
        s.netPort = gwnet::FreePort();
        settings.Add(s.netPort, kItemNetPort);
        s.peer.SendMsg(settings, 0);
        s.pid = SpawnModule(s.channel);
    }

    bool nutRuns = nutdrv::Installed();
    upssim::Simulator nutSim({"--baud", std::to_string(kBaud)});
    nutdrv::NutDriver nut;
    if (nutRuns && !nut.Start(nutSim.Path(), "q1", scan)) {
        std::fprintf(stderr, "NUT's driver or upsd did not start (see %s)\n", nut.Dir().c_str());
        nutRuns = false;
    }
    for (OurSetup& s : ours) {
        if (s.pid <= 0 || !s.peer.WaitFor(kItemDisconnected, 0, 15000)) {
            std::fprintf(stderr, "%s: the module did not connect\n", s.name);
            return 1;
        }
    }
    for (OurSetup& s : ours) {
        // The server is there and answers, as a monitoring computer finds it.
        if (s.server) {
            gwnet::RawClient client(s.netPort);
            const std::string version = client.Ask("VER");
            if (!client.Connected() || version.empty() || version[0] == '<') {
                std::fprintf(stderr, "%s: the server does not answer (%s)\n", s.name,
                             version.c_str());
                return 1;
            }
        }
    }
    if (nutRuns && !nut.WaitUpsc("ups.status: OL", 15000)) {
        std::fprintf(stderr, "NUT's driver reports no status\n");
        nutRuns = false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kWarmUpSeconds));

    std::vector<procstats::Sample> before;
    for (OurSetup& s : ours) {
        before.push_back(procstats::Take(s.pid));
    }
    const procstats::Sample nutDriverBefore = procstats::Take(nut.DriverPid());
    const procstats::Sample upsdBefore = procstats::Take(nut.UpsdPid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double window =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perMinute = 60.0 / window;

    std::printf("idle for %.1f s, polling every %d s, %d baud; CPU per minute:\n", window, scan,
                kBaud);
    auto report = [&](const char* name, const procstats::Cost& c) {
        std::printf(
            "  %-40s %7.1f ms (ticks %5.0f ms), %6.1f wake-ups/s, RSS %5.1f MB, PSS %5.1f MB\n",
            name, c.cpuMs * perMinute, c.tickMs * perMinute, c.wakesPerSecond,
            static_cast<double>(c.rssKb) / 1024.0, static_cast<double>(c.pssKb) / 1024.0);
        std::printf("  %-40s   threads: %s\n", "", c.perThread.c_str());
    };
    std::vector<procstats::Cost> costs;
    for (std::size_t i = 0; i < std::size(ours); ++i) {
        costs.push_back(procstats::Between(before[i], procstats::Take(ours[i].pid), window));
        report(ours[i].name, costs.back());
    }
    double nutMs = -1;
    if (nutRuns) {
        const procstats::Cost driver =
            procstats::Between(nutDriverBefore, procstats::Take(nut.DriverPid()), window);
        const procstats::Cost upsd =
            procstats::Between(upsdBefore, procstats::Take(nut.UpsdPid()), window);
        report("NUT nutdrv_qx (protocol q1)", driver);
        report("NUT upsd", upsd);
        nutMs = (driver.cpuMs + upsd.cpuMs) * perMinute;
        std::printf("  %-40s %7.1f ms, RSS %5.1f MB, PSS %5.1f MB\n", "NUT driver + upsd", nutMs,
                    static_cast<double>(driver.rssKb + upsd.rssKb) / 1024.0,
                    static_cast<double>(driver.pssKb + upsd.pssKb) / 1024.0);
    } else {
        std::printf("  NUT's nutdrv_qx and upsd are not installed (package nut-server)\n");
    }

    for (OurSetup& s : ours) {
        kill(s.pid, SIGTERM);
        waitpid(s.pid, nullptr, 0);
    }
    if (nutMs < 0) {
        return 0;
    }
    const double oursMs = costs[1].cpuMs * perMinute;
    std::printf("goal (module with its server on <= NUT driver + upsd): %.1f <= %.1f ms: %s\n",
                oursMs, nutMs, oursMs <= nutMs ? "met" : "NOT met");
    return oursMs <= nutMs ? 0 : 2;
}
