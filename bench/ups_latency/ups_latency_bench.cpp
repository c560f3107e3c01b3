// ups_latency_bench: how long a mains failure takes to be seen, through the
// real UPS module polling a simulator over a pseudo-terminal whose replies
// are paced at 2400 baud, as item 560 = 1 at another channel member.
//
// In the same run, each on a simulator of its own and all failed at the
// same moment: the module polling continuously (scantime 0), the module at
// a scan interval (1 s by default), and NUT's serial Megatec driver
// (nutdrv_qx, protocol q1, at its shortest interval of 1 s) read through
// NUT's upsd with upsc's own request (GET VAR) on a connection kept open.
//
// Baselines in the same run: the physical floor of one exchange (the Q1
// reply's bytes x 10 bits / baud) and the exchange as measured on this line
// (request to reply through the serial link, no module). Goals: polling
// continuously, the worst case is within two exchanges (under 420 ms) and
// the median under half of NUT's driver's (about 350 ms); at a scan
// interval, the worst case is no more than the interval plus two exchanges.
//
//   ups_latency_bench [failures (20)] [scan seconds (1)]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "contracts/items.h"
#include "gwcomm/gwcomm.h"
#include "gwcomm/nutdriverfixture.h"
#include "gwcomm/serialupslink.h"
#include "gwcomm/upssimfixture.h"

namespace {

using upssim::Clock;
constexpr int kBaud = 2400;
// "(MMM.M NNN.N PPP.P QQQ RR.R SS.S TT.T bbbbbbbb\r"
constexpr std::size_t kReplyBytes = 47;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// One of ours: a simulator, a channel, the module, a member watching 560.
struct Ours {
    std::string name;
    int scan;
    int com;
    std::unique_ptr<upssim::Simulator> sim;
    upssim::Peer peer;
    std::unique_ptr<CGwComm> module;
    std::vector<double> latency;
};

// NUT's driver behind upsd, its status asked for every few milliseconds;
// keeps the first time it said OB (on battery) after Arm().
class NutWatch {
public:
    explicit NutWatch(int port) : m_client(port), m_thread([this] { Loop(); }) {}
    ~NutWatch() {
        m_stop = true;
        m_thread.join();
    }
    void Arm(bool onBattery) {
        m_want = onBattery;
        m_seen = false;
    }
    bool WaitSeen(int timeoutMs, Clock::time_point& at) {
        for (int waited = 0; waited < timeoutMs; waited += 2) {
            if (m_seen) {
                at = m_at;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    void Loop() {
        const std::string ask = std::string("GET VAR ") + nutdrv::kName + " ups.status";
        while (!m_stop) {
            const std::string status = m_client.Ask(ask);
            const Clock::time_point now = Clock::now();
            const bool onBattery = status.find("\"OB") != std::string::npos;
            if (!m_seen && onBattery == m_want) {
                m_at = now;
                m_seen = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    gwnet::RawClient m_client;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_want{false};
    std::atomic<bool> m_seen{true};
    Clock::time_point m_at;
    std::thread m_thread;
};

void Report(const char* name, const std::vector<double>& v) {
    std::printf("  %-44s min %6.1f  median %6.1f  p95 %6.1f  max %6.1f ms\n", name,
                Percentile(v, 0.0), Percentile(v, 0.5), Percentile(v, 0.95), Percentile(v, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
    const int failures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int scan = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const std::string tag = std::to_string(getpid());
    setenv("AMPWARDEN_NAMESPACE", ("bench_ups_latency_" + tag + "_").c_str(), 1);
    const std::vector<std::string> paced = {"--baud", std::to_string(kBaud)};

    Ours ours[] = {
        {"Ampwarden, continuous (scantime 0)", 0, 9, nullptr, {}, nullptr, {}},
        {"Ampwarden, scantime " + std::to_string(scan), scan, 10, nullptr, {}, nullptr, {}}};
    upssim::Home home;
    std::string ports = "[PORTS]\n";
    for (Ours& o : ours) {
        o.sim = std::make_unique<upssim::Simulator>(paced);
        if (o.sim->Path().empty()) {
            std::fprintf(stderr, "upssim did not start\n");
            return 1;
        }
        ports += "COM" + std::to_string(o.com) + "=" + o.sim->Path() + "\n";
    }
    constexpr int kBaselineCom = 11;
    upssim::Simulator baselineSim(paced);
    ports += "COM" + std::to_string(kBaselineCom) + "=" + baselineSim.Path() + "\n";
    home.Settings(ports);

    // Baseline: the exchange on this line without the module.
    const double floorMs = kReplyBytes * 10 * 1000.0 / kBaud;
    std::vector<double> exchange;
    {
        CSerialUpsLink link;
        if (link.Open(kBaselineCom, kBaud) == 0) {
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

    for (Ours& o : ours) {
        const std::string channel = "Bench\\ups_latency." + std::to_string(o.com) + "." + tag;
        if (!o.peer.Join(channel)) {
            std::fprintf(stderr, "cannot join the channel\n");
            return 1;
        }
        COvfDataGroup settings;
        settings.Add(3, kItemLink);
        settings.Add(o.com, kItemComm);
        settings.Add(kBaud, kItemBaud);
        settings.Add(o.scan, kItemScanTime);
        settings.Add(2, kItemCommStopDegree);
        o.peer.SendMsg(settings, 0);
        GwCommOptions options;
        options.channel = channel;
        o.module = std::make_unique<CGwComm>(options);
        if (o.module->Initialize(0) == 0 || !o.peer.WaitFor(kItemDisconnected, 0, 10000)) {
            std::fprintf(stderr, "%s: the module did not connect\n", o.name.c_str());
            return 1;
        }
    }

    upssim::Simulator nutSim(paced);
    nutdrv::NutDriver nut;
    std::unique_ptr<NutWatch> nutWatch;
    if (!nutdrv::Installed()) {
        std::printf("NUT's nutdrv_qx and upsd are not installed (package nut-server)\n");
    } else if (!nut.Start(nutSim.Path(), "q1", 1) || !nut.WaitUpsc("ups.status: OL", 15000)) {
        std::printf("NUT's driver did not start (see %s)\n", nut.Dir().c_str());
    } else {
        nutWatch = std::make_unique<NutWatch>(nut.Port());
    }
    std::vector<double> nutLatency;

    // Failures at random moments of the longest interval, to every UPS at once.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase(0, std::max(scan, 1) * 1000 - 1);
    for (int i = 0; i < failures; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        for (const bool fail : {true, false}) {
            std::vector<std::size_t> marks;
            for (Ours& o : ours) {
                marks.push_back(o.peer.Mark());
            }
            if (nutWatch) {
                nutWatch->Arm(fail);
            }
            const Clock::time_point changed = Clock::now();
            for (Ours& o : ours) {
                o.sim->Send(fail ? "mains fail" : "mains restore");
            }
            nutSim.Send(fail ? "mains fail" : "mains restore");
            for (std::size_t k = 0; k < std::size(ours); ++k) {
                Clock::time_point seen;
                if (!ours[k].peer.WaitFor(kItemMainsFailed, fail ? 1 : 0, 10000, marks[k], &seen)) {
                    std::fprintf(stderr, "%s: change %d not seen\n", ours[k].name.c_str(), i + 1);
                    return 1;
                }
                if (fail) {
                    ours[k].latency.push_back(Ms(seen - changed));
                }
            }
            Clock::time_point seen;
            if (nutWatch) {
                if (!nutWatch->WaitSeen(10000, seen)) {
                    std::fprintf(stderr, "NUT: change %d not seen\n", i + 1);
                    return 1;
                }
                if (fail) {
                    nutLatency.push_back(Ms(seen - changed));
                }
            }
        }
    }

    std::printf("mains failure seen after, %d failures at random moments:\n", failures);
    for (const Ours& o : ours) {
        Report(o.name.c_str(), o.latency);
    }
    if (!nutLatency.empty()) {
        Report("NUT nutdrv_qx q1 at 1 s, upsd (GET VAR)", nutLatency);
    }
    const double twoFloors = 2 * floorMs;
    const std::vector<double>& continuous = ours[0].latency;
    const double worst = Percentile(continuous, 1.0);
    const double median = Percentile(continuous, 0.5);
    const double medianGoal = nutLatency.empty() ? 350.0 : Percentile(nutLatency, 0.5) / 2;
    const bool continuousMet = worst < 420.0 && median <= medianGoal;
    std::printf(
        "continuous: floor one exchange %.1f ms, two %.1f ms; goal worst < 420 ms and median "
        "<= %.1f ms (half of NUT's): worst %.1f, median %.1f: %s\n",
        floorMs, twoFloors, medianGoal, worst, median, continuousMet ? "met" : "NOT met");
    const double scanGoal = scan * 1000.0 + 2 * exchangeMs;
    const double scanWorst = Percentile(ours[1].latency, 1.0);
    std::printf(
        "scantime %d: floor (scan + one exchange) %.1f ms; goal (scan + 2 exchanges) "
        "%.1f ms: worst %.1f: %s\n",
        scan, scan * 1000.0 + floorMs, scanGoal, scanWorst,
        scanWorst <= scanGoal ? "met" : "NOT met");
    return continuousMet && scanWorst <= scanGoal ? 0 : 2;
}
