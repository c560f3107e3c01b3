// Guards the UPS module end to end: CGwComm on a pseudo-terminal against the
// real simulator process, watched by another member of the channel. A mains
// failure reaches the other member, an unplugged UPS is reported after the
// tolerance and found again, schedule and crisis commands reach the UPS, the
// link test answers 776, a missing port or one in use raises 777, and the
// bypass indication follows the kind of UPS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "contracts/items.h"
#include "gwcomm/gwcomm.h"
#include "gwcomm/serialupslink.h"
#include "ptyfarend.h"
#include "upssimfixture.h"
#include "upssimmodel.h"

namespace {

using upssim::Clock;

constexpr int kCom = 9;
// How long a test waits for an event that comes within a poll or two: as
// long as a loaded machine may need, since a wait ends when the event comes.
constexpr int kEventMs = 15000;
constexpr int kMissingCom = 42;

class GwCommE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sim_.Path().empty()) << "upssim did not start";
        home_.Settings("[PORTS]\nCOM" + std::to_string(kCom) + "=" + sim_.Path() + "\nCOM" +
                       std::to_string(kMissingCom) + "=/nonexistent/ttyAW\n");
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        channel_ = std::string("Test\\gwcomm.") + info->name() + "." + std::to_string(getpid());
        ASSERT_TRUE(peer_.Join(channel_));
    }

    // The settings the service would have published, then the module.
    void Start(int port = kCom, int tolerance = 2, int scan = 1) {
        COvfDataGroup settings;
        settings.Add(3, kItemLink);
        settings.Add(port, kItemComm);
        settings.Add(2400, kItemBaud);
        settings.Add(scan, kItemScanTime);
        settings.Add(tolerance, kItemCommStopDegree);
        ASSERT_EQ(peer_.SendMsg(settings, 0), 1);
        GwCommOptions options;
        options.channel = channel_;
        options.replyTimeoutMs = 400;
        options.reopenMs = 1000;
        module_ = std::make_unique<CGwComm>(options);
        ASSERT_EQ(module_->Initialize(0), 1);
    }

    void Send(const COvfData& item) {
        COvfDataGroup group;
        group.Add(item);
        ASSERT_EQ(peer_.SendMsg(group, 0), 1);
    }
    static COvfData Buffer(UINT id, WORD a, WORD b, WORD c, WORD d) {
        const WORD words[4] = {a, b, c, d};
        COvfData item;
        item.m_nID = id;
        item.Set_Buffer(reinterpret_cast<const BYTE*>(words), sizeof words);
        return item;
    }
    static COvfData Int(UINT id, int value) {
        COvfData item;
        item.m_nID = id;
        item.Set_int(value);
        return item;
    }

    upssim::Simulator sim_;
    upssim::Home home_;
    std::string channel_;
    upssim::Peer peer_;
    std::unique_ptr<CGwComm> module_;
};

TEST_F(GwCommE2E, MainsFailureReachesAnotherMember) {
    Start();
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs)) << "connected and published";
    EXPECT_TRUE(peer_.WaitFor(kItemMainsFailed, 0, 100));
    const std::vector<COvfData> volts = peer_.Items(kItemInputVoltage);
    ASSERT_FALSE(volts.empty());
    EXPECT_FLOAT_EQ(volts[0].Get_float(), 230.0f);
    const std::size_t mark = peer_.Mark();
    sim_.Send("mains fail");
    EXPECT_TRUE(peer_.WaitFor(kItemMainsFailed, 1, kEventMs, mark));
    EXPECT_FLOAT_EQ(peer_.Items(kItemInputVoltage, mark).at(0).Get_float(), 0.0f);
    EXPECT_TRUE(peer_.Items(kItemDisconnected, mark).empty()) << "only what changed";
    sim_.Send("mains restore");
    EXPECT_TRUE(peer_.WaitFor(kItemMainsFailed, 0, kEventMs, mark));
}

TEST_F(GwCommE2E, UnpluggedUpsIsReportedAfterTheToleranceAndFoundAgain) {
    Start(kCom, 3);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));
    const std::size_t mark = peer_.Mark();
    const Clock::time_point unplugged = Clock::now();
    sim_.Send("unplug");
    Clock::time_point reported;
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 1, kEventMs, mark, &reported));
    // Three failed polls a second apart: not before the second interval.
    EXPECT_GE(reported - unplugged, std::chrono::milliseconds(1900));
    const std::size_t back = peer_.Mark();
    sim_.Send("replug");
    EXPECT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs, back));
}

TEST_F(GwCommE2E, ScheduledSelfTestRunsOnTheUps) {
    Start();
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));
    Send(Buffer(kItemCmdUpsSelfTest, 0xFFFF, 10, 0xFFFF, 0));
    EXPECT_TRUE(sim_.WaitEvent("test started T", kEventMs));
    EXPECT_TRUE(peer_.WaitFor(kItemSelfTestRunning, 1, kEventMs));
}

TEST_F(GwCommE2E, CrisisTurnOffAsksTheUpsToReturnWithTheMains) {
    Start();
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));
    Send(Int(kItemCmdUpsTurnOff, 30));
    // The UPS comes back once the mains are there, even when they return
    // before it goes off. R0000 would tell it to stay off for good.
    EXPECT_EQ(sim_.WaitLine([](const std::string& l) { return l.rfind("event: shutdown", 0) == 0; },
                            kEventMs),
              "event: shutdown in 30 s, restore after 180 s");
    EXPECT_TRUE(peer_.WaitFor(kItemUpsShutdownActive, 1, kEventMs));
    Send(Buffer(kItemCmdUpsTurnOff, 0xFFFF, 0xFFFF, 0xFFFF, 0));
    EXPECT_TRUE(sim_.WaitEvent("shutdown cancelled", kEventMs));
}

TEST_F(GwCommE2E, LinkTestAnswersConnectedOrNot) {
    Start();
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));
    std::size_t mark = peer_.Mark();
    Send(Int(kItemLinkTest, kCom));
    EXPECT_TRUE(peer_.WaitFor(kItemLinkTestResult, 0, kEventMs, mark));
    mark = peer_.Mark();
    Send(Int(kItemLinkTest, kMissingCom));
    EXPECT_TRUE(peer_.WaitFor(kItemLinkTestResult, 1, kEventMs, mark));
    EXPECT_TRUE(peer_.WaitFor(kItemPortUnavailable, 1, 1000, mark));
    // The configured link is taken up again afterwards.
    mark = peer_.Mark();
    sim_.Send("fault on");
    EXPECT_TRUE(peer_.WaitFor(kItemUpsFailed, 1, kEventMs, mark));
}

// A line-interactive UPS that boosts sagging mains sets the same status bit
// as an on-line one on bypass: only the on-line one may raise 562, or every
// sag would warn of a bypass and, with isbypass on, shut the computer down.
TEST_F(GwCommE2E, OnlyAnOnlineUpsRaisesBypass) {
    Start();
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));
    EXPECT_TRUE(peer_.WaitFor(kItemUpsType, 1, 100)) << "the simulator is line-interactive";
    std::size_t mark = peer_.Mark();
    sim_.Send("boost on");
    sim_.Send("fault on");  // a change published no sooner than the boost
    ASSERT_TRUE(peer_.WaitFor(kItemUpsFailed, 1, kEventMs, mark));
    EXPECT_TRUE(peer_.Items(kItemOnBypass, mark).empty()) << "562 stays 0";
    const std::vector<COvfData> volts = peer_.Items(kItemInputVoltage, mark);
    ASSERT_FALSE(volts.empty());
    EXPECT_LT(volts.back().Get_float(), 230.0f) << "the sagging mains are reported";

    module_.reset();
    upssim::Simulator online({"--type", "online"});
    ASSERT_FALSE(online.Path().empty());
    constexpr int kOnlineCom = 10;
    home_.Settings("[PORTS]\nCOM" + std::to_string(kOnlineCom) + "=" + online.Path() + "\n");
    mark = peer_.Mark();
    Start(kOnlineCom);
    ASSERT_TRUE(peer_.WaitFor(kItemUpsType, 0, kEventMs, mark));
    online.Send("bypass on");
    EXPECT_TRUE(peer_.WaitFor(kItemOnBypass, 1, kEventMs, mark));
}

// scantime 0: the next request goes out as soon as the reply to the last is
// in, while the UPS answers; one that answers nonsense is asked once a
// second, not as fast as it can fail.
TEST_F(GwCommE2E, ScanTimeZeroPollsOneExchangeAfterTheOther) {
    Pty pty;
    ASSERT_GE(pty.master(), 0);
    FarEnd far(pty);
    std::atomic<bool> garbage{false};
    far.Answer([&garbage](const std::string& r) {
        // A fast line, still a line: each reply takes a little while.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (garbage) {
            return std::string("garbage\r");
        }
        return std::string(r == "Q1" ? "(230.0 230.0 230.0 023 50.0 27.0 25.0 00001001\r"
                                     : (r == "F" ? "#230.0 004 024.0 50.0\r" : ""));
    });
    constexpr int kPtyCom = 12;
    home_.Settings("[PORTS]\nCOM" + std::to_string(kPtyCom) + "=" + pty.slavePath() + "\n");
    Start(kPtyCom, 2, 0);
    ASSERT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs));
    std::vector<Clock::time_point> times;
    for (int i = 0; i < 200 && (times = far.RequestTimes()).size() < 14; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(times.size(), 14u);
    // Ten polls closer together than once a second could ever give.
    EXPECT_LT(times[13] - times[4], std::chrono::seconds(9));

    garbage = true;
    // Deliberate waits: the exchange under way ends, then three seconds of
    // failing polls are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t from = far.RequestTimes().size();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_LE(far.RequestTimes().size() - from, 5u) << "failing polls are paced";
}

// A user who mistypes a state change, or asks for help, is shown every one.
TEST(UpsSimProgram, HelpAndAnUnknownStateChangeListEveryStateChange) {
    const std::string program = upssim::ProgramDir() + "upssim";
    std::string help;
    if (FILE* out = popen((program + " --help").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) {
            help.append(buffer, n);
        }
        EXPECT_EQ(pclose(out), 0);
    }
    for (const char* option : {"--type online|line-interactive|standby", "--baud N", "--control",
                               "--time-scale", "--drain"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option << " in:\n" << help;
    }
    upssim::Simulator sim;
    ASSERT_FALSE(sim.Path().empty());
    sim.Send("mains explode");
    for (const std::string& line : CUpsSimModel::ControlHelp()) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
        EXPECT_TRUE(sim.WaitEvent(line, kEventMs)) << line;
    }
}

TEST_F(GwCommE2E, MissingConfiguredPortRaises777AndDisconnected) {
    Start(kMissingCom);
    EXPECT_TRUE(peer_.WaitFor(kItemPortUnavailable, 1, kEventMs));
    EXPECT_TRUE(peer_.WaitFor(kItemDisconnected, 1, kEventMs));
    // A new link from the dialogs (257) is taken up.
    COvfDataGroup change;
    change.Add(kCom, kItemComm);
    change.Add(1, kItemCmdBaseSettings);
    const std::size_t mark = peer_.Mark();
    ASSERT_EQ(peer_.SendMsg(change, 0), 1);
    EXPECT_TRUE(peer_.WaitFor(kItemDisconnected, 0, kEventMs, mark));
}

TEST_F(GwCommE2E, PortHeldByAnotherProgramRaises777) {
    CSerialUpsLink holder;
    ASSERT_EQ(holder.Open(kCom, 2400), 1);
    Start();
    EXPECT_TRUE(peer_.WaitFor(kItemPortUnavailable, 1, kEventMs));
    EXPECT_TRUE(peer_.WaitFor(kItemDisconnected, 1, kEventMs));
}

}  // namespace
