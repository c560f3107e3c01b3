// footprint_bench: what the running monitoring service costs while nothing
// happens. AwService (its UPS module polling a simulator at 2400 baud
// continuously, scantime 0 as a new settings file has it, its network UPS
// server and history recording on, every other setting at its default) is
// measured over an idle window after a warm-up: resident memory (and its
// peak) and CPU time. A second AwService polling every second, as before
// that default, shows over the same window what continuous polling costs.
//
// Baseline in the same run, over the same window: NUT's three daemons doing
// the same job on a simulator of their own — the serial Megatec driver
// (nutdrv_qx, protocol q1, polling every second), upsd serving it on
// loopback, and upsmon watching it as a secondary (its shutdown command is
// /bin/true). Goals: the service's resident memory at most 15.6 MB (what
// NUT's three daemons need for the job on this machine kind) and its idle
// CPU under 0.1 %, polling continuously.
//
// Then a long life in short: groups of another member go round the channel's
// ring twice (what a UPS whose readings change every second sends in about
// two days), and the service's resident memory is taken again, against the
// same goal: every page of the ring a process has read stays in its memory
// unless it lets go of it.
//
//   footprint_bench [seconds (60)]
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../bench/servicerun.h"
#include "contracts/items.h"
#include "gwcomm/netfixture.h"
#include "gwcomm/nutdriverfixture.h"
#include "gwcomm/upssimfixture.h"
#include "ovmsgeng/channellayout.h"
#include "ups_idle/processstats.h"

namespace {

constexpr int kBaud = 2400;
constexpr int kWarmUpSeconds = 10;
constexpr double kRssGoalMb = 15.6;
constexpr double kCpuGoalPercent = 0.1;
constexpr const char* kUpsmon = "/lib/nut/upsmon";
// Items of the traffic, of no meaning to the service.
constexpr UINT kTrafficFirstId = 62201;
constexpr int kTrafficItems = 8;
constexpr int kTrafficValueBytes = 1000;

struct Cost {
    double cpuMs = 0;
    double rssMb = 0;
    double peakMb = 0;
};

long PeakKb(pid_t pid) {
    return procstats::Field(procstats::ReadAll("/proc/" + std::to_string(pid) + "/status"),
                            "VmHWM");
}

// CPU over the window and memory at its end, summed over the processes.
std::vector<Cost> MeasureWindow(const std::vector<std::vector<pid_t>>& groups, int seconds) {
    std::vector<std::vector<procstats::Sample>> before(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (pid_t pid : groups[g]) {
            before[g].push_back(procstats::Take(pid));
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::vector<Cost> costs(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t i = 0; i < groups[g].size(); ++i) {
            procstats::Sample after = procstats::Take(groups[g][i]);
            costs[g].cpuMs += static_cast<double>(after.runNs - before[g][i].runNs) / 1e6;
            costs[g].rssMb += static_cast<double>(after.rssKb) / 1024.0;
            costs[g].peakMb += static_cast<double>(PeakKb(groups[g][i])) / 1024.0;
        }
    }
    return costs;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;

    // Ours: continuous polling (the default of a new file, written out as a
    // file without the version key keeps the earlier interval), and every
    // second.
    upssim::Simulator ourSim({"--baud", std::to_string(kBaud)});
    upssim::Simulator everySecondSim({"--baud", std::to_string(kBaud)});
    auto settings = [](const upssim::Simulator& sim, int scanSeconds) {
        return "[PORTS]\nCOM9=" + sim.Path() +
               "\n[CONFIG]\nlink=3\ncomm=9\nisnetcontrol=1\nloadver=code1234\nnetport=" +
               std::to_string(gwnet::FreePort()) +
               "\n[NETWORK]\nlisten=127.0.0.1\n[WARNING]\nscantime=" + std::to_string(scanSeconds) +
               "\n[RECORD]\nisrecord=1\nrecordspace=1\n";
    };
    benchrun::CService service("footprint", settings(ourSim, 0));
    benchrun::CService everySecond("footprint1s", settings(everySecondSim, 1));
    for (benchrun::CService* s : {&everySecond, &service}) {
        setenv("AMPWARDEN_NAMESPACE", s->Namespace().c_str(), 1);
        upssim::Peer peer;
        if (ourSim.Path().empty() || everySecondSim.Path().empty() ||
            !peer.Join("Global\\Ampwarden") || !s->Start() ||
            !peer.WaitFor(kItemDisconnected, 0, 30000)) {
            std::fprintf(stderr, "the service did not come up with its UPS (%s)\n",
                         s->Dir().c_str());
            return 1;
        }
        // The member leaves: only the service's own are on the channel.
    }

    // NUT's three daemons.
    upssim::Simulator nutSim({"--baud", std::to_string(kBaud)});
    nutdrv::NutDriver nut;
    pid_t upsmon = -1;
    bool haveNut =
        nutdrv::Installed() && gwnet::Executable(kUpsmon) && nut.Start(nutSim.Path(), "q1", 1);
    if (haveNut) {
        // upsd lets upsmon in with a user of its own (read again on SIGHUP).
        gwnet::WriteFile(nut.Dir() + "/upsd.users",
                         "[monitor]\n password = bench\n upsmon secondary\n");
        kill(nut.UpsdPid(), SIGHUP);
        gwnet::WriteFile(nut.Dir() + "/upsmon.conf",
                         "MONITOR " + nut.Target() +
                             " 1 monitor bench secondary\nMINSUPPLIES 1\n"
                             "SHUTDOWNCMD \"/bin/true\"\nPOWERDOWNFLAG " +
                             nut.Dir() + "/killpower\nPOLLFREQ 5\nPOLLFREQALERT 5\n");
        std::vector<std::string> args = {"-F", "-p"};
        if (geteuid() == 0) {
            args.insert(args.end(), {"-u", "root"});
        }
        upsmon = gwnet::SpawnUpsmon(kUpsmon, nut.Dir(), args, nut.Dir() + "/upsmon.log");
        haveNut = upsmon > 0;
    }

    std::printf(
        "footprint: %d s idle after a %d s warm-up; UPS at %d baud; NUT's driver polls every "
        "1 s\n",
        seconds, kWarmUpSeconds, kBaud);
    std::this_thread::sleep_for(std::chrono::seconds(kWarmUpSeconds));
    std::vector<std::vector<pid_t>> groups = {{service.Pid()}, {everySecond.Pid()}};
    if (haveNut) {
        groups.push_back({nut.DriverPid(), nut.UpsdPid(), upsmon});
    }
    std::vector<Cost> costs = MeasureWindow(groups, seconds);
    const Cost& ours = costs[0];
    const double percent = ours.cpuMs / (seconds * 10.0);
    auto row = [seconds](const char* what, const Cost& c) {
        std::printf("  %-44s RSS %5.1f MB (peak %5.1f)  CPU %6.1f ms = %.3f %%\n", what, c.rssMb,
                    c.peakMb, c.cpuMs, c.cpuMs / (seconds * 10.0));
    };
    row("AwService, scantime 0 (server, history on)", ours);
    row("AwService, scantime 1 (server, history on)", costs[1]);
    if (haveNut) {
        row("NUT nutdrv_qx + upsd + upsmon", costs[2]);
    } else {
        std::printf("  (NUT's driver, upsd or upsmon is not installed: no baseline this run)\n");
    }
    // Twice round the ring, paced so that the service keeps up.
    double afterMb = 0;
    {
        upssim::Peer sender;
        if (!sender.Join("Global\\Ampwarden")) {
            std::fprintf(stderr, "no member for the traffic\n");
            return 1;
        }
        const std::string value(kTrafficValueBytes, 'x');
        COvfDataGroup group;
        for (int i = 0; i < kTrafficItems; ++i) {
            group.Add(value.c_str(), kTrafficFirstId + static_cast<UINT>(i));
        }
        const int groups = static_cast<int>(2 * ovmsgeng::kRingBytes /
                                            (kTrafficItems * (kTrafficValueBytes + 16)));
        for (int n = 0; n < groups; ++n) {
            sender.SendMsg(group, 0);
            if (n % 64 == 63) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        afterMb = static_cast<double>(procstats::Take(service.Pid()).rssKb) / 1024.0;
        std::printf("  AwService after %d groups (%.0f MB) went round the ring   RSS %5.1f MB\n",
                    groups, static_cast<double>(groups) * kTrafficItems * kTrafficValueBytes / 1e6,
                    afterMb);
    }

    const bool rssMet = ours.rssMb <= kRssGoalMb && afterMb <= kRssGoalMb;
    const bool cpuMet = percent < kCpuGoalPercent;
    std::printf(
        "  goals: RSS <= %.1f MB (idle and after traffic) -> %s; idle CPU < %.1f %% -> %s\n",
        kRssGoalMb, rssMet ? "met" : "NOT met", kCpuGoalPercent, cpuMet ? "met" : "NOT met");
    gwnet::Stop(upsmon);
    service.Stop();
    everySecond.Stop();
    return rssMet && cpuMet ? 0 : 3;
}
