// Guards the machine room end to end: the shutdown sequence of the computer
// that serves its UPS tells the monitoring computers to shut down when it
// begins (they read FSD from the real UPS module's server while the UPS is
// still on), waits until they have left, and only then sends the UPS its
// turn-off; a monitor that never leaves holds the turn-off back only for
// POWER monitorwait seconds. The service's journal names whom it waited for,
// who left and who did not.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "awservice/crisismanager.h"
#include "contracts/items.h"
#include "gwcomm/gwcomm.h"
#include "gwcomm/netfixture.h"
#include "gwcomm/remotedriver.h"
#include "gwcomm/upssimfixture.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "servicefixture.h"
#include "support/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCom = 9;

// A monitoring computer: polls the server often and, unless it is deaf,
// "shuts down" (logs out) when it reads FSD and ready() holds. A real one
// takes a while to shut down; one that left at once could leave before the
// sequence begins its wait on a loaded machine, and the wait would not name
// it.
class Monitor {
public:
    Monitor(int port, bool leavesOnFsd, std::function<bool()> ready)
        : m_leaves(leavesOnFsd), m_ready(std::move(ready)) {
        RemoteSettings r;
        r.port = port;
        r.password = "secret";
        m_driver = std::make_unique<CRemoteDriver>(r);
        m_opened = m_driver->Open() == 1;
        m_thread = std::thread([this] { Loop(); });
    }
    ~Monitor() {
        m_stop = true;
        m_thread.join();
    }
    bool Opened() const { return m_opened; }
    bool SawFsd() const { return m_sawFsd.load(); }
    Clock::time_point LeftAt() const { return m_leftAt; }
    bool Left() const { return m_left.load(); }

private:
    void Loop() {
        while (!m_stop && !m_left) {
            UpsStatus s;
            if (m_driver->Poll(s) == 1 && s.shutdownActive == 1) {
                m_sawFsd = true;
                if (m_leaves && m_ready()) {
                    // Taken before the logout: the server can act on it
                    // before this thread runs again.
                    m_leftAt = Clock::now();
                    m_driver->Close();
                    m_left = true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    bool m_leaves;
    std::function<bool()> m_ready;
    bool m_opened = false;
    std::unique_ptr<CRemoteDriver> m_driver;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sawFsd{false};
    std::atomic<bool> m_left{false};
    Clock::time_point m_leftAt{};
    std::thread m_thread;
};

struct Room {
    const char* name;
    bool secondLeaves;
};

class MonitorsWaitTest : public ::testing::TestWithParam<Room> {};

TEST_P(MonitorsWaitTest, TheRoomIsToldFirstAndWaitedForBeforeTheUpsTurnsOff) {
    const Room& room = GetParam();
    // The service's journal in a file: a settings table of this process's
    // own, read from a settings file written before the first message.
    const std::string ns = UseOwnNamespace("t_monitorswait_");
    ProgramHome home{"monitorswait"};
    const std::string journal = home.file("service.log");
    WriteText(home.file(ProgramBaseName() + "_OvDebug.ini"),
              "[AwService.exe]\nLEVEL=300\nFILE_NAME=" + journal + "\n");
    awtest::EnsureApp();
    upssim::Simulator sim;
    ASSERT_FALSE(sim.Path().empty()) << "upssim did not start";
    ASSERT_EQ(symlink(POWERDOWN_PATH, home.file("Powerdown").c_str()), 0);
    const std::string power = home.file("power.txt");
    setenv("AMPWARDEN_POWER_BACKEND", ("record:" + power).c_str(), 1);
    const int port = gwnet::FreePort();
    WriteText(SettingsFilePath(), "[PORTS]\nCOM" + std::to_string(kCom) + "=" + sim.Path() +
                                      "\n[POWER]\nmonitorwait=3\n[NETWORK]\nlisten=127.0.0.1\n");

    const std::string channel = "Test\\awservice.monitorswait." + std::to_string(getpid());
    CCrisisManager service(nullptr);
    ASSERT_EQ(service.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
    service.Sequence().Launcher().SetSessionFinder([] { return std::nullopt; });
    upssim::Peer peer;
    ASSERT_TRUE(peer.Join(channel));
    COvfDataGroup settings;
    settings.Add(3, kItemLink);
    settings.Add(kCom, kItemComm);
    settings.Add(1, kItemScanTime);
    settings.Add(2, kItemCommStopDegree);
    settings.Add(1, kItemIsNetControl);
    settings.Add("secret", kItemLoadVer);
    settings.Add(port, kItemNetPort);
    settings.Add(1, kItemIsCloseUps);
    settings.Add(2, kItemIsCloseUpsTime);
    ASSERT_EQ(peer.SendMsg(settings, 0), 1);
    GwCommOptions options;
    options.channel = channel;
    options.replyTimeoutMs = 400;
    CGwComm module(options);
    ASSERT_EQ(module.Initialize(0), 1);
    ASSERT_TRUE(peer.WaitFor(kItemDisconnected, 0, 10000)) << "the UPS module found no UPS";

    // They shut down once the sequence waits for them.
    auto waiting = [&journal] {
        return ReadText(journal).find("waiting up to") != std::string::npos;
    };
    Monitor first(port, true, waiting);
    Monitor second(port, room.secondLeaves, waiting);
    ASSERT_TRUE(first.Opened() && second.Opened());
    ASSERT_TRUE(peer.WaitFor(kItemMonitorsLoggedIn, 2, 15000));

    const std::size_t mark = peer.Mark();
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(service.Shutdown(), 1);
    Clock::time_point turnOffAt{};
    ASSERT_TRUE(peer.WaitFor(kItemCmdUpsTurnOff, 120, 5000, mark, &turnOffAt));
    EXPECT_TRUE(first.SawFsd());
    EXPECT_TRUE(second.SawFsd());
    ASSERT_TRUE(first.Left());
    // FSD came from the announcement, before the turn-off was even sent.
    EXPECT_LT(first.LeftAt(), turnOffAt);
    if (room.secondLeaves) {
        ASSERT_TRUE(second.Left());
        EXPECT_LT(second.LeftAt(), turnOffAt);
        EXPECT_LT(turnOffAt - std::max(first.LeftAt(), second.LeftAt()),
                  std::chrono::milliseconds(2500))
            << "the sequence went on soon after the last one left";
    } else {
        EXPECT_FALSE(second.Left());
        // The sequence counts whole milliseconds of its own clock: up to one
        // less than this finer one.
        EXPECT_GE(turnOffAt - start, std::chrono::milliseconds(2999)) << "monitorwait is 3 s";
        // Well below the 15 s of the default, with room for a loaded machine.
        EXPECT_LT(turnOffAt - start, std::chrono::milliseconds(10000));
    }
    // The UPS still got its turn-off, and the system its power-off.
    EXPECT_FALSE(
        sim.WaitLine([](const std::string& l) { return l.rfind("event: shutdown in", 0) == 0; },
                     5000)
            .empty());
    unsetenv("AMPWARDEN_POWER_BACKEND");

    // The journal says whom the sequence waited for, who left and who did not.
    const std::string log = ReadText(journal);
    EXPECT_NE(log.find("waiting up to 3 s for 2 monitoring computer(s) to shut down before the "
                       "UPS turns off: 127.0.0.1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(": left 127.0.0.1"), std::string::npos) << log;
    if (room.secondLeaves) {
        EXPECT_NE(log.find("every monitoring computer has left after"), std::string::npos) << log;
    } else {
        EXPECT_NE(log.find("after 3 s, 1 monitoring computer(s) still logged in, the UPS turns "
                           "off anyway: 127.0.0.1"),
                  std::string::npos)
            << log;
    }
    shm_unlink(("/" + ns + "OvDebug_" + ProgramBaseName()).c_str());
}

INSTANTIATE_TEST_SUITE_P(Rooms, MonitorsWaitTest,
                         ::testing::Values(Room{"EveryoneLeaves", true}, Room{"OneStays", false}),
                         [](const ::testing::TestParamInfo<Room>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
