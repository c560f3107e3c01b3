// Guards the machine room end to end, in network namespaces of its own joined
// by a bridge: AwService serves the simulated UPS in one computer; in each of
// the others one NUT upsmon secondary and one Ampwarden monitor (AwService on
// link kind 2, polling only every 30 s) watch it. After a mains failure and
// the serving computer's crisis countdown, every secondary has shut down
// (upsmon's shutdown command, the monitor's recorded power-off) before the
// simulator's output goes off, and the serving computer waited for them
// before it turned the UPS off. As a real shutdown would, a monitor's
// service is stopped once its power-off is recorded. Runs as root; removes
// every namespace, link, process and shared-memory object it made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gwcomm/netfixture.h"
#include "gwcomm/upssimfixture.h"
#include "room/netroom.h"
#include "room/roommembers.h"
#include "support/tempdir.h"

namespace {

using SystemClock = std::chrono::system_clock;

constexpr int kComputers = 50;  // each with one upsmon and one Ampwarden monitor
constexpr const char* kCode = "room-code";

std::optional<SystemClock::time_point> ModifiedAt(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Secondary {
    std::string ns;
    std::string oursDir;
    std::string nutDir;
    pid_t ours = -1;
    std::optional<SystemClock::time_point> oursDown;
    std::optional<SystemClock::time_point> nutDown;
};

// Seconds from `from` to each time, sorted.
std::vector<double> Since(SystemClock::time_point from,
                          const std::vector<SystemClock::time_point>& times) {
    std::vector<double> s;
    for (const auto& t : times) {
        s.push_back(std::chrono::duration<double>(t - from).count());
    }
    std::sort(s.begin(), s.end());
    return s;
}

TEST(MachineRoom, EverySecondaryIsDownBeforeTheUpsOutputGoesOff) {
    if (geteuid() != 0 || netroom::IpTool().empty() || access(netroom::kUpsmon, X_OK) != 0 ||
        access(netroom::kUnshare, X_OK) != 0 || access("/run/nut", F_OK) != 0) {
        GTEST_SKIP() << "needs root, iproute2, NUT's upsmon and util-linux's unshare";
    }
    const std::string tag = "r" + std::to_string(getpid() % 100000);
    const std::string shmPrefix = "awroom" + tag + "_";
    TempDir dir("room");
    ASSERT_TRUE(dir.ok());
    const std::string bin = upssim::ProgramDir();
    {
        netroom::Room room(tag);
        ASSERT_TRUE(room.Ok()) << "no network namespaces here";
        const std::string server = netroom::Address(0, 1);
        const std::string primaryNs = room.AddComputer(0, 1);
        ASSERT_FALSE(primaryNs.empty());
        std::vector<Secondary> secondaries(kComputers);
        for (int i = 0; i < kComputers; ++i) {
            secondaries[i].ns = room.AddComputer(1, i + 1);
            ASSERT_FALSE(secondaries[i].ns.empty()) << i;
        }

        // The serving computer: the simulator on its serial port, the crisis
        // of a mains failure after one minute, the UPS turned off after the
        // wait for the room. The simulator runs twelve times faster, so its
        // two-minute turn-off delay takes 10 s, and barely drains.
        upssim::Simulator sim({"--time-scale", "12", "--drain", "0.01"});
        ASSERT_FALSE(sim.Path().empty());
        const std::string primaryDir = dir.path() + "primary";
        ASSERT_TRUE(netroom::MakeServiceHome(
            bin, primaryDir,
            "[PORTS]\nCOM9=" + sim.Path() + "\n[CONFIG]\nlink=3\ncomm=9\nisnetcontrol=1\nloadver=" +
                kCode + "\nnetport=" + std::to_string(netroom::kUpsPort) +
                "\n[POWER]\niscloseups=1\niscloseupstime=2\n[CRISIS]\nisacfaildelay=1\n"
                "isacfaildelaytime=1\n"));
        std::ofstream(primaryDir + "/AwService_OvDebug.ini")
            << "[AwService.exe]\nLEVEL=300\n[GwComm.dll]\nLEVEL=300\n";
        const std::string primaryLog = primaryDir + "/service.log";
        ASSERT_GT(room.Start(primaryNs, {bin + "AwService", "-service"},
                             netroom::ServiceEnvironment(primaryDir, shmPrefix + "p_"), primaryLog),
                  0);
        // What the serving computer's server says, asked from inside it.
        auto ask = [&](const std::string& request) {
            std::string reply;
            room.Within(primaryNs, [&] {
                gwnet::RawClient c(netroom::kUpsPort);
                if (c.Connected() && c.Ask("USERNAME probe") == "OK" &&
                    c.Ask(std::string("PASSWORD ") + kCode) == "OK") {
                    reply = c.Ask(request);
                }
            });
            return reply;
        };
        auto waitFor = [&](const std::string& request, const std::string& reply, int seconds) {
            for (int i = 0; i < seconds * 5; ++i) {
                if (ask(request) == reply) {
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            return false;
        };
        ASSERT_TRUE(waitFor("GET VAR ups ups.status", "VAR ups ups.status \"OL\"", 60))
            << FileText(primaryLog);

        for (int i = 0; i < kComputers; ++i) {
            Secondary& s = secondaries[i];
            s.oursDir = dir.path() + "ours" + std::to_string(i);
            ASSERT_TRUE(netroom::MakeServiceHome(bin, s.oursDir,
                                                 netroom::MonitorSettings(server, kCode, 30)));
            s.ours = room.Start(
                s.ns, {bin + "AwService", "-service"},
                netroom::ServiceEnvironment(s.oursDir, shmPrefix + std::to_string(i) + "_"),
                s.oursDir + "/service.log");
            ASSERT_GT(s.ours, 0);
            s.nutDir = dir.path() + "nut" + std::to_string(i);
            netroom::WriteUpsmonConf(s.nutDir, server, kCode, 5);
            ASSERT_GT(room.Start(s.ns, netroom::UpsmonCommand(s.nutDir),
                                 netroom::UpsmonEnvironment(s.nutDir), s.nutDir + "/upsmon.log"),
                      0);
        }
        const std::string everyone = "NUMLOGINS ups " + std::to_string(2 * kComputers);
        ASSERT_TRUE(waitFor("GET NUMLOGINS ups", everyone, 120))
            << ask("GET NUMLOGINS ups") << "\n"
            << FileText(secondaries[0].oursDir + "/service.log")
            << FileText(secondaries[0].nutDir + "/upsmon.log");

        const SystemClock::time_point failed = SystemClock::now();
        sim.Send("mains fail");
        std::optional<SystemClock::time_point> outputOff;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        while (!outputOff && std::chrono::steady_clock::now() < until) {
            for (Secondary& s : secondaries) {
                if (!s.oursDown) {
                    s.oursDown = ModifiedAt(netroom::ServicePowerFile(s.oursDir));
                    if (s.oursDown) {
                        // The computer goes down: its service stops and leaves.
                        room.Stop(s.ours);
                    }
                }
                if (!s.nutDown) {
                    s.nutDown = ModifiedAt(netroom::UpsmonShutdownFile(s.nutDir));
                }
            }
            if (sim.WaitEvent("output off (shutdown)", 0)) {
                outputOff = SystemClock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(outputOff) << "the UPS was never turned off\n" << FileText(primaryLog);
        EXPECT_TRUE(ModifiedAt(netroom::ServicePowerFile(primaryDir)))
            << "the serving computer did not power off";

        std::vector<SystemClock::time_point> ours, nut;
        for (int i = 0; i < kComputers; ++i) {
            const Secondary& s = secondaries[i];
            EXPECT_TRUE(s.oursDown && *s.oursDown < *outputOff)
                << "Ampwarden monitor " << i << " was not down before the output went off\n"
                << FileText(s.oursDir + "/service.log");
            EXPECT_TRUE(s.nutDown && *s.nutDown < *outputOff)
                << "upsmon " << i << " was not down before the output went off\n"
                << FileText(s.nutDir + "/upsmon.log");
            if (s.oursDown) {
                ours.push_back(*s.oursDown);
            }
            if (s.nutDown) {
                nut.push_back(*s.nutDown);
            }
        }
        const std::vector<double> o = Since(failed, ours);
        const std::vector<double> n = Since(failed, nut);
        const double off = std::chrono::duration<double>(*outputOff - failed).count();
        if (!o.empty() && !n.empty()) {
            std::printf(
                "after the mains failure: Ampwarden monitors down %.2f-%.2f s, upsmon %.2f-%.2f s, "
                "UPS output off %.2f s\n",
                o.front(), o.back(), n.front(), n.back(), off);
        }
        // The serving computer waited for the room and said so.
        const std::string log = FileText(primaryLog);
        EXPECT_NE(log.find("monitoring computer"), std::string::npos) << log;
    }
    netroom::RemoveSharedMemory(shmPrefix);
}

}  // namespace
