// e2e_latency_bench: how long a mains failure takes to start the shutdown
// countdown that the session agent shows: from the state change at the
// simulated UPS (replies paced at 2400 baud) to item 1810 (the countdown's
// start time) at another channel member, through the real AwService: its UPS
// module, warning engine (with event recording on) and crisis manager.
//
// Measured at the default of a new settings file (scantime 0, continuous
// polling), at the earlier default (scantime 2) and at scantime 1, over 20
// failures each, every failure at a random moment of the scan interval (of
// a second when polling continuously). Baseline in the same run: the
// physical floor, one Q1 exchange (its 3 request and 47 reply bytes x 10
// bits / 2400 baud) plus the scan interval for the worst case. Goal: the
// worst case within one scan interval plus two exchanges plus 50 ms.
//
//   e2e_latency_bench [failures (20)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../bench/servicerun.h"
#include "contracts/events.h"
#include "contracts/items.h"
#include "gwcomm/upssimfixture.h"

namespace {

using upssim::Clock;
constexpr int kBaud = 2400;
constexpr double kExchangeMs = (3 + 47) * 10.0 * 1000.0 / kBaud;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// One scan interval: its own simulator, service and watching member.
bool Measure(int scan, int failures, std::vector<double>& latency) {
    upssim::Simulator sim({"--baud", std::to_string(kBaud)});
    if (sim.Path().empty()) {
        std::fprintf(stderr, "upssim did not start\n");
        return false;
    }
    benchrun::CService service("e2e_latency_" + std::to_string(scan),
                               "[PORTS]\nCOM9=" + sim.Path() +
                                   "\n[CONFIG]\nlink=3\ncomm=9\n"
                                   "[CRISIS]\nisacfaildelay=1\nisacfaildelaytime=5\n"
                                   "[WARNING]\nscantime=" +
                                   std::to_string(scan) + "\nissound=0\n[RECORD]\nisaffair=1\n");
    setenv("AMPWARDEN_NAMESPACE", service.Namespace().c_str(), 1);
    upssim::Peer peer;
    if (!peer.Join("Global\\Ampwarden") || !service.Start()) {
        std::fprintf(stderr, "the service did not start\n");
        return false;
    }
    if (!peer.WaitFor(kItemDisconnected, 0, 30000)) {
        std::fprintf(stderr, "the service did not find the UPS (%s)\n", service.Dir().c_str());
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::mt19937 random(static_cast<unsigned>(scan + 1) * 7919u);
    std::uniform_int_distribution<int> offset(0, std::max(scan, 1) * 1000);
    const int cleared = static_cast<int>(ClearingEventOf(kEventMainsFailed));
    for (int i = 0; i < failures; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(offset(random)));
        const std::size_t mark = peer.Mark();
        const Clock::time_point failed = Clock::now();
        sim.Send("mains fail");
        Clock::time_point started;
        bool seen = false;
        for (int waited = 0; waited < 20000 && !seen; waited += 2) {
            for (const COvfData& item : peer.Items(kItemCountdownStartMainsFailed, mark)) {
                (void)item;
                seen = true;
            }
            if (!seen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        if (!seen) {
            std::fprintf(stderr, "failure %d: no countdown\n", i + 1);
            return false;
        }
        // The member notes each item's arrival; take 1810's.
        peer.WaitFor(kItemCountdownStartMainsFailed,
                     peer.Items(kItemCountdownStartMainsFailed, mark)[0].Get_int(), 0, mark,
                     &started);
        latency.push_back(Ms(started - failed));
        const std::size_t back = peer.Mark();
        sim.Send("mains restore");
        if (!peer.WaitFor(kItemEventWarned, cleared, 20000, back)) {
            std::fprintf(stderr, "failure %d: the mains' return was not seen\n", i + 1);
            return false;
        }
    }
    peer.LeaveEngine();
    service.Stop();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int failures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::printf(
        "e2e_latency: mains failure at upssim -> item 1810 at another member, %d failures\n",
        failures);
    std::printf("  one Q1 exchange at %d baud: %.1f ms (the physical floor)\n", kBaud, kExchangeMs);
    bool allMet = true;
    for (int scan : {0, 2, 1}) {
        std::vector<double> latency;
        if (!Measure(scan, failures, latency)) {
            return 1;
        }
        const double floorWorst = scan * 1000.0 + kExchangeMs;
        const double goal = scan * 1000.0 + 2 * kExchangeMs + 50;
        const double worst = Percentile(latency, 1.0);
        std::printf(
            "  scantime %d%s: min %7.1f  median %7.1f  max %7.1f ms   floor: min %.1f, worst "
            "%.1f; goal: worst <= %.1f ms -> %s\n",
            scan, scan == 0 ? " (default, continuous)" : (scan == 2 ? " (earlier default)" : ""),
            Percentile(latency, 0.0), Percentile(latency, 0.5), worst, kExchangeMs, floorWorst,
            goal, worst <= goal ? "met" : "NOT met");
        allMet = allMet && worst <= goal;
    }
    return allMet ? 0 : 3;
}
