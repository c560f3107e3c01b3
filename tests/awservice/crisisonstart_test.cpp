// Guards a crisis that is already on when the service starts, with the real
// warning engine, the real database and the crisis manager on one channel:
// the UPS's reading is on the channel before they start. At a cold start
// (a boot on battery: the service's state says nobody was warned) it is
// warned, recorded and announced with 259 like any onset; after a restart
// during a crisis the run before warned of, the countdown starts without a
// warning, an event row or item 259. Either way a repeat of the reading
// changes nothing, and the mains' return cancels the countdown and arms
// the warning for the next failure.
#include <gtest/gtest.h>

#include "awservice/countdownhost.h"
#include "awservice/crisismanager.h"
#include "awservice/servicemessages.h"
#include "awservice/settingspublisher.h"
#include "contracts/events.h"
#include "contracts/items.h"
#include "gwwarn/gwwarn.h"
#include "gwwarn/msgengine.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "ovapi/statedirectory.h"
#include "servicedbhome.h"
#include "servicefixture.h"

namespace {

using awtest::WindowMessage;

constexpr int kNoTimerMs = 3600000;

class CrisisOnAtStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        awtest::EnsureApp();
        ASSERT_TRUE(m_home.ok());
        m_settings = m_home.File(kSettingsFileName);
        // Defaults (a 2-minute mains-failure shutdown), events recorded,
        // pop-up warnings only.
        ASSERT_EQ(WriteDefaultSettings(m_settings), 1);
        OvWriteProfileString("RECORD", "isaffair", "1", m_settings.c_str());
        OvWriteProfileString("WARNING", "issound", "0", m_settings.c_str());
        m_channel = awtest::TestChannel();
        ASSERT_TRUE(m_ups.Join(m_channel));
    }
    void TearDown() override {
        m_warn.reset();
        m_manager.reset();
        m_host.reset();
    }

    // The UPS module's reading: the mains as given, the UPS connected.
    void Reading(int mainsFailed) {
        COvfDataGroup group;
        group.Add(mainsFailed, kItemMainsFailed);
        group.Add(0, kItemDisconnected);
        ASSERT_EQ(m_ups.SendMsg(group, 0), 1);
    }

    // As the service starts: its member and settings, the stand-ins for
    // what the channel lacks, then the warning engine.
    void StartService() {
        m_manager = std::make_unique<CCrisisManager>(&m_window);
        m_host = std::make_unique<CCountdownHost>(
            m_window, m_names, [this] { ++m_shutdowns; }, kNoTimerMs);
        ASSERT_EQ(m_manager->InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
        ASSERT_EQ(PublishSettings(*m_manager, m_settings), 1);
        ASSERT_EQ(PublishNormalStatus(*m_manager), 1);
        GwWarnOptions options;
        options.channel = m_channel;
        options.voiceChannel = m_channel + ".voice";
        options.connectPauseMs = 0;
        options.loadPauseMs = 0;
        m_warn = std::make_unique<CGwWarn>(options);
        ASSERT_EQ(m_warn->Initialize(), 1);
    }

    std::vector<WindowMessage> Countdowns() const {
        std::vector<WindowMessage> found;
        for (const WindowMessage& m : m_window.messages) {
            if (m.msg == kMsgCountdownStart || m.msg == kMsgCountdownCancel) {
                found.push_back(m);
            }
        }
        return found;
    }
    bool WaitForCountdowns(size_t n) {
        return awtest::PumpUntil([&] { return Countdowns().size() >= n; }, 10000);
    }
    std::vector<int> Warned() {
        std::vector<int> events;
        for (const COvfDataGroup& group : m_ups.Groups()) {
            if (group.GetIndex(kItemEventWarned) >= 0) {
                events.push_back(group[kItemEventWarned].Get_int());
            }
        }
        return events;
    }
    // The engine has handled what was sent before.
    void SettleEngine(std::uint64_t before) {
        ASSERT_TRUE(awtest::EventuallyTrue(
            [&] { return m_warn->Engine()->HandledGroups() > before; }, 10000));
    }
    std::vector<int> EventRows() {
        EXPECT_TRUE(
            awtest::EventuallyTrue([&] { return m_warn->Engine()->PendingEventRows() == 0; }));
        return m_home.RecordedEventTypes();
    }
    size_t Results() const { return CWarnResultLog(m_home.File("Ampwarden.log")).Read().size(); }

    awtest::CServiceDbHome m_home{Backend::kSqlite};
    std::string m_settings;
    std::string m_channel;
    awtest::CPeer m_ups;
    COvfDataGroup m_names;
    awtest::CRecordingWindow m_window;
    std::unique_ptr<CCrisisManager> m_manager;
    std::unique_ptr<CCountdownHost> m_host;
    std::unique_ptr<CGwWarn> m_warn;
    int m_shutdowns = 0;
};

class CrisisOnAtStartCases : public CrisisOnAtStartTest,
                             public ::testing::WithParamInterface<bool> {};

TEST_P(CrisisOnAtStartCases, AMainsFailureOnAtStartIsCountedDownAndWarnedUnlessItWasBefore) {
    const bool warnedBefore = GetParam();
    if (warnedBefore) {
        ASSERT_TRUE(WriteStateFile("warned-crises", "1058\n"));
    }
    const std::vector<int> atStart =
        warnedBefore ? std::vector<int>{} : std::vector<int>{static_cast<int>(kEventMainsFailed)};
    Reading(1);
    StartService();
    ASSERT_TRUE(WaitForCountdowns(1));
    const WindowMessage started{kMsgCountdownStart, 120, static_cast<LPARAM>(kEventMainsFailed)};
    EXPECT_EQ(Countdowns(), std::vector<WindowMessage>{started});
    EXPECT_EQ(m_manager->GetCurrentEvent(), static_cast<int>(kEventMainsFailed));
    EXPECT_GE(m_ups.WaitForItem(kItemCountdownStartMainsFailed), 0) << "the agent is told";

    // The module's first reply says the same: nobody is warned again.
    const std::uint64_t before = m_warn->Engine()->HandledGroups();
    Reading(1);
    SettleEngine(before);
    EXPECT_EQ(Warned(), atStart);
    EXPECT_EQ(EventRows(), atStart);
    EXPECT_TRUE(awtest::EventuallyTrue([&] { return (Results() > 0) == !warnedBefore; }));
    EXPECT_EQ(Countdowns().size(), 1u);
    // What the next start knows.
    std::string state;
    ASSERT_TRUE(ReadStateFile("warned-crises", &state));
    EXPECT_EQ(state, "1058\n");

    // The mains return: cancelled as usual.
    Reading(0);
    ASSERT_TRUE(WaitForCountdowns(2));
    EXPECT_EQ(Countdowns().back(), (WindowMessage{kMsgCountdownCancel, 0, 0}));
    EXPECT_EQ(m_manager->GetCurrentEvent(), -1);

    // The next failure is a new one: warned, recorded and counted down.
    Reading(1);
    ASSERT_TRUE(WaitForCountdowns(3));
    EXPECT_EQ(Countdowns().back(), started);
    std::vector<int> all = atStart;
    all.push_back(static_cast<int>(ClearingEventOf(kEventMainsFailed)));
    all.push_back(static_cast<int>(kEventMainsFailed));
    ASSERT_TRUE(m_ups.WaitForCount(kItemEventWarned, all.size()));
    EXPECT_EQ(Warned(), all);
    EXPECT_EQ(EventRows(), all);
    EXPECT_TRUE(awtest::EventuallyTrue([&] { return Results() >= all.size(); }));
    EXPECT_EQ(m_shutdowns, 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, CrisisOnAtStartCases, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AfterARestart" : "Cold");
                         });

// A reading taken while the UPS was not connected says nothing: the engine
// waits for the module's first reply, which then counts.
TEST_F(CrisisOnAtStartTest, AReadingOfADisconnectedUpsWaitsForTheFirstReply) {
    COvfDataGroup stale;
    stale.Add(1, kItemMainsFailed);
    stale.Add(1, kItemDisconnected);
    ASSERT_EQ(m_ups.SendMsg(stale, 0), 1);
    StartService();
    EXPECT_FALSE(awtest::PumpUntil([&] { return !Countdowns().empty(); }, 300));
    Reading(1);
    ASSERT_TRUE(WaitForCountdowns(1));
    EXPECT_EQ(Countdowns().back().lParam, static_cast<LPARAM>(kEventMainsFailed));
    ASSERT_TRUE(m_ups.WaitForCount(kItemEventWarned, 1));
    EXPECT_EQ(Warned(), std::vector<int>{static_cast<int>(kEventMainsFailed)})
        << "the first reply is the onset";
}

}  // namespace
