// ups_latency_bench: how long a mains failure takes to reach another member
// of the channel as item 560 = 1, through the real UPS module polling the
// simulator over a pseudo-terminal whose replies are paced at 2400 baud.
//
// Baselines in the same run: the physical floor of one exchange (the Q1
// reply's bytes x 10 bits / baud) and the exchange as measured on this line
// (request to reply through the serial link, no module). Goal: the worst
// case is no more than one scan interval plus two exchange times.
//
//   ups_latency_bench [failures (20)] [scan seconds (1)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "contracts/items.h"
#include "gwcomm/gwcomm.h"
#include "gwcomm/serialupslink.h"
#include "gwcomm/upssimfixture.h"

namespace {

using upssim::Clock;
constexpr int kBaud = 2400;
constexpr int kCom = 9;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    const int failures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int scan = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    setenv("AMPWARDEN_NAMESPACE", ("bench_ups_latency_" + std::to_string(getpid()) + "_").c_str(),
           1);
    upssim::Simulator sim({"--baud", std::to_string(kBaud)});
    if (sim.Path().empty()) {
        std::fprintf(stderr, "upssim did not start\n");
        return 1;
    }
    upssim::Home home;
    home.Settings("[PORTS]\nCOM" + std::to_string(kCom) + "=" + sim.Path() + "\n");

    // Baseline: the exchange on this line without the module.
    const std::size_t replyBytes = 47;  // "(MMM.M NNN.N PPP.P QQQ RR.R SS.S TT.T bbbbbbbb\r"
    const double floorMs = replyBytes * 10 * 1000.0 / kBaud;
    std::vector<double> exchange;
    {
        CSerialUpsLink link;
        if (link.Open(kCom, kBaud) == 0) {
            std::fprintf(stderr, "cannot open the simulator's terminal\n");
            return 1;
        }
        for (int i = 0; i < 20; ++i) {
            std::string reply;
            const Clock::time_point start = Clock::now();
            link.Send("Q1\r");
            if (link.ReadLine(reply, 128, 2000) == 1) {
                exchange.push_back(Ms(Clock::now() - start));
            }
        }
    }
    if (exchange.empty()) {
        std::fprintf(stderr, "the simulator did not answer\n");
        return 1;
    }
    const double exchangeMs = Percentile(exchange, 0.5);
    std::printf("Q1 exchange at %d baud: floor %.1f ms, measured median %.1f ms, max %.1f ms\n",
                kBaud, floorMs, exchangeMs, Percentile(exchange, 1.0));
    std::fflush(stdout);

    const std::string channel = "Bench\\ups_latency";
    upssim::Peer peer;
    if (!peer.Join(channel)) {
        std::fprintf(stderr, "cannot join the channel\n");
        return 1;
    }
    COvfDataGroup settings;
    settings.Add(3, kItemLink);
    settings.Add(kCom, kItemComm);
    settings.Add(kBaud, kItemBaud);
    settings.Add(scan, kItemScanTime);
    settings.Add(2, kItemCommStopDegree);
    peer.SendMsg(settings, 0);
    GwCommOptions options;
    options.channel = channel;
    CGwComm module(options);
    if (module.Initialize(0) == 0 || !peer.WaitFor(kItemDisconnected, 0, 10000)) {
        std::fprintf(stderr, "the module did not connect\n");
        return 1;
    }

    // Failures at random moments of the scan interval.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase(0, scan * 1000 - 1);
    std::vector<double> latency;
    for (int i = 0; i < failures; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        std::size_t mark = peer.Mark();
        const Clock::time_point failed = Clock::now();
        sim.Send("mains fail");
        Clock::time_point seen;
        if (!peer.WaitFor(kItemMainsFailed, 1, 10000, mark, &seen)) {
            std::fprintf(stderr, "failure %d not seen\n", i + 1);
            return 1;
        }
        latency.push_back(Ms(seen - failed));
        mark = peer.Mark();
        sim.Send("mains restore");
        peer.WaitFor(kItemMainsFailed, 0, 10000, mark);
    }
    const double goal = scan * 1000.0 + 2 * exchangeMs;
    const double worst = Percentile(latency, 1.0);
    std::printf(
        "mains failure -> 560 = 1 over %d failures, scan %d s: min %.1f ms, median %.1f ms, "
        "p95 %.1f ms, max %.1f ms\n",
        failures, scan, Percentile(latency, 0.0), Percentile(latency, 0.5),
        Percentile(latency, 0.95), worst);
    std::printf("floor (scan + physical exchange) %.1f ms; goal (scan + 2 exchanges) %.1f ms: %s\n",
                scan * 1000.0 + floorMs, goal, worst <= goal ? "met" : "NOT met");
    return worst <= goal ? 0 : 2;
}
