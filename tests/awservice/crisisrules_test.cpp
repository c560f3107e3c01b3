// Guards the crisis rules end to end on the real message engine: the
// settings and events that another member sends start, restart, replace and
// cancel the countdown of the service window, which is then driven by
// ticks, not by waiting; the shutdown runs once per countdown.
#include <gtest/gtest.h>

#include "awservice/countdownhost.h"
#include "awservice/crisisconditions.h"
#include "awservice/crisismanager.h"
#include "awservice/servicemessages.h"
#include "contracts/items.h"
#include "servicefixture.h"

namespace {

using awtest::WindowMessage;

constexpr int kTimeOfDay = 3723;     // 01:02:03
constexpr int kNoTimerMs = 3600000;  // the tests tick by hand

class CrisisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { awtest::EnsureApp(); }

    void SetUp() override {
        m_names.Add("Battery volt low", kEventBatteryLow);
        m_names.Add("Utility failure", kEventMainsFailed);
        m_channel = awtest::TestChannel();
        m_manager = std::make_unique<CCrisisManager>(&m_window);
        m_manager->SetTimeOfDay([] { return kTimeOfDay; });
        m_host = std::make_unique<CCountdownHost>(
            m_window, m_names, [this] { OnShutdown(); }, kNoTimerMs);
        ASSERT_EQ(m_manager->InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
        ASSERT_TRUE(m_peer.Join(m_channel));
    }
    void TearDown() override {
        m_manager.reset();
        m_host.reset();
    }

    virtual void OnShutdown() { ++m_shutdowns; }

    void Send(std::initializer_list<std::pair<UINT, int>> items) {
        COvfDataGroup group;
        for (const auto& [id, value] : items) {
            group.Add(value, id);
        }
        ASSERT_EQ(m_peer.SendMsg(group, 0), 1);
    }
    void Event(UINT event) { Send({{kItemEventWarned, static_cast<int>(event)}}); }
    // A marker the peer sends after the items under test: once the window
    // has it, the manager has handled everything sent before.
    void Settle() {
        Send({{kItemCmdReloadSchedules, 0}});
        size_t before = m_reloads;
        ASSERT_TRUE(awtest::PumpUntil([&] { return CountReloads() > before; }));
        m_reloads = CountReloads();
    }
    size_t CountReloads() const {
        size_t n = 0;
        for (const WindowMessage& m : m_window.messages) {
            n += m.msg == kMsgScheduleReload;
        }
        return n;
    }
    // The countdown messages the window got, without the markers.
    std::vector<WindowMessage> Countdowns() const {
        std::vector<WindowMessage> found;
        for (const WindowMessage& m : m_window.messages) {
            if (m.msg == kMsgCountdownStart || m.msg == kMsgCountdownCancel) {
                found.push_back(m);
            }
        }
        return found;
    }
    static WindowMessage Start(int seconds, UINT event) {
        return {kMsgCountdownStart, static_cast<WPARAM>(seconds), static_cast<LPARAM>(event)};
    }
    static WindowMessage Cancel() { return {kMsgCountdownCancel, 0, 0}; }
    // Ticks n times; the text of the last tick.
    std::string Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            m_host->Tick();
        }
        return m_host->LastTick().text;
    }

    ProgramHome m_home{"awservice"};
    COvfDataGroup m_names;
    awtest::CRecordingWindow m_window;
    awtest::CPeer m_peer;
    std::string m_channel;
    std::unique_ptr<CCrisisManager> m_manager;
    std::unique_ptr<CCountdownHost> m_host;
    size_t m_reloads = 0;
    int m_shutdowns = 0;
};

// Every condition of the table: its switch and delay (seconds for battery
// low, minutes for the rest) start a countdown and publish its start time.
TEST_F(CrisisTest, EveryConditionStartsItsCountdownAndPublishesTheStartTime) {
    for (const CrisisCondition& condition : CrisisConditions()) {
        SCOPED_TRACE(condition.event);
        Send({{condition.switchItem, 1}, {condition.delayItem, 3}});
        Event(condition.event);
        Settle();
        ASSERT_FALSE(Countdowns().empty());
        EXPECT_EQ(Countdowns().back(), Start(condition.delayInSeconds ? 3 : 180, condition.event));
        EXPECT_EQ(m_manager->GetCurrentEvent(), static_cast<int>(condition.event));
        int position = m_peer.WaitForItem(condition.startTimeItem);
        ASSERT_GE(position, 0);
        COvfDataGroup published = m_peer.Groups()[position];
        EXPECT_EQ(published.GetSize(), 1);
        EXPECT_EQ(published[condition.startTimeItem].Get_int(), kTimeOfDay);
    }
}

TEST_F(CrisisTest, BatteryLowOf30SecondsShutsDownOnTheThirtyFirstTick) {
    Send({{kItemIsLowVolt, 1}, {kItemIsLowVoltTime, 30}});
    Event(kEventBatteryLow);
    Settle();
    ASSERT_EQ(Countdowns(), (std::vector<WindowMessage>{Start(30, kEventBatteryLow)}));
    ASSERT_NE(m_host->Current(), nullptr);
    EXPECT_EQ(Ticks(1), "[Battery volt low]System wiil be shutdown after 30 seconds");
    EXPECT_EQ(Ticks(29), "[Battery volt low]System wiil be shutdown after 1 seconds");
    EXPECT_EQ(m_shutdowns, 0);
    EXPECT_EQ(Ticks(1), "[Battery volt low]System wiil be shutdown after 0 seconds");
    EXPECT_EQ(m_shutdowns, 1);
    EXPECT_EQ(m_host->Current(), nullptr);
    Ticks(5);
    EXPECT_EQ(m_shutdowns, 1);
}

TEST_F(CrisisTest, MainsFailureOfTwoMinutesCountsDown120Seconds) {
    Send({{kItemIsAcFailDelay, 1}, {kItemIsAcFailDelayTime, 2}});
    Event(kEventMainsFailed);
    Settle();
    ASSERT_EQ(Countdowns(), (std::vector<WindowMessage>{Start(120, kEventMainsFailed)}));
    EXPECT_EQ(Ticks(1), "[Utility failure]System wiil be shutdown after 120 seconds");
    Ticks(119);
    EXPECT_EQ(m_shutdowns, 0);
    Ticks(1);
    EXPECT_EQ(m_shutdowns, 1);
}

TEST_F(CrisisTest, DelayZeroShutsDownOnTheFirstTick) {
    Send({{kItemIsLowVolt, 1}, {kItemIsLowVoltTime, 0}});
    Event(kEventBatteryLow);
    Settle();
    EXPECT_EQ(Ticks(1), "[Battery volt low]System wiil be shutdown after 0 seconds");
    EXPECT_EQ(m_shutdowns, 1);
}

// The clearing event cancels only its own running countdown, and only while
// its switch is on.
TEST_F(CrisisTest, ClearingEventCancelsOnlyItsOwnSwitchedOnCountdown) {
    Send({{kItemIsLowVolt, 1}, {kItemIsLowVoltTime, 30}, {kItemIsAcFailDelay, 0}});
    Event(kEventBatteryLow);
    Event(kEventMainsFailed + kClearingEventOffset);  // switch 0: nothing
    Event(kEventMainsFailed);                         // switch 0: nothing
    Settle();
    EXPECT_EQ(Countdowns(), (std::vector<WindowMessage>{Start(30, kEventBatteryLow)}));
    EXPECT_EQ(m_manager->GetCurrentEvent(), static_cast<int>(kEventBatteryLow));

    Event(kEventBatteryLow + kClearingEventOffset);
    Settle();
    EXPECT_EQ(Countdowns().back(), Cancel());
    EXPECT_EQ(m_manager->GetCurrentEvent(), -1);
    EXPECT_EQ(m_host->Current(), nullptr);
    Ticks(40);
    EXPECT_EQ(m_shutdowns, 0);
}

TEST_F(CrisisTest, AbsentDelayStartsNothingAndKeepsTheCurrentEvent) {
    Send({{kItemIsAcFailDelay, 1}, {kItemIsAcFailDelayTime, 2}, {kItemIsPowerPc, 1}});
    Event(kEventMainsFailed);
    Event(kEventUpsTurnOff);  // no ispowerpctime stored
    Send({{kItemIsBypassTime, 1}});
    Event(kEventBypass);  // no isbypass stored
    Settle();
    EXPECT_EQ(Countdowns(), (std::vector<WindowMessage>{Start(120, kEventMainsFailed)}));
    EXPECT_EQ(m_manager->GetCurrentEvent(), static_cast<int>(kEventMainsFailed));
    EXPECT_EQ(m_host->Current()->Event(), kEventMainsFailed);
}

// A newer crisis owns the countdown; the older one's clearing no longer
// touches it.
TEST_F(CrisisTest, ANewerCrisisReplacesTheCountdown) {
    Send({{kItemIsAcFailDelay, 1}, {kItemIsAcFailDelayTime, 2}});
    Send({{kItemIsLowVolt, 1}, {kItemIsLowVoltTime, 30}});
    Event(kEventMainsFailed);
    Settle();
    Ticks(10);
    Event(kEventBatteryLow);
    Event(kEventMainsFailed + kClearingEventOffset);
    Settle();
    EXPECT_EQ(Countdowns(), (std::vector<WindowMessage>{Start(120, kEventMainsFailed),
                                                        Start(30, kEventBatteryLow)}));
    ASSERT_NE(m_host->Current(), nullptr);
    EXPECT_EQ(m_host->Current()->Event(), kEventBatteryLow);
    EXPECT_EQ(Ticks(1), "[Battery volt low]System wiil be shutdown after 30 seconds");
    Ticks(30);
    EXPECT_EQ(m_shutdowns, 1);
}

TEST_F(CrisisTest, DelayChangeRestartsAndSwitchOffOrRefusalCancels) {
    Send({{kItemIsOverload, 1}, {kItemIsOverloadTime, 1}});
    Event(kEventOverload);
    // The channel stores values when they are sent, so each event must be
    // handled before the next delay goes out.
    Settle();
    Send({{kItemIsLowVoltTime, 5}});   // another condition's delay: nothing
    Send({{kItemIsOverloadTime, 3}});  // restart with 180 s
    Send({{kItemIsOverload, 0}});      // switched off: cancel
    Send({{kItemIsOverload, 1}});
    Event(kEventOverload);
    Settle();
    Send({{kItemShutdownRefused, 1}});  // refused in the session agent
    Send({{kItemIsOverloadTime, 4}});   // no countdown any more: nothing
    Settle();
    EXPECT_EQ(Countdowns(),
              (std::vector<WindowMessage>{Start(60, kEventOverload), Start(180, kEventOverload),
                                          Cancel(), Start(180, kEventOverload), Cancel()}));
    EXPECT_EQ(m_manager->GetCurrentEvent(), -1);
    EXPECT_EQ(m_host->Current(), nullptr);
}

TEST_F(CrisisTest, ClosingTypeFollowsItem1104) {
    Send({{kItemCloseType, 1}});
    Settle();
    EXPECT_EQ(m_manager->GetCloseType(), 1);
    Send({{kItemCloseType, 0}});
    Settle();
    EXPECT_EQ(m_manager->GetCloseType(), 0);
}

// Hiding is not refusing; refusing locally keeps the crisis, so that a new
// delay starts a new countdown.
TEST_F(CrisisTest, HideGoesOnAndLocalRefusalKeepsTheCrisis) {
    Send({{kItemIsLowVolt, 1}, {kItemIsLowVoltTime, 3}});
    Event(kEventBatteryLow);
    Settle();
    Ticks(1);
    m_host->Hide();
    EXPECT_TRUE(m_host->Current()->IsHidden());
    Ticks(3);
    EXPECT_EQ(m_shutdowns, 1);

    Event(kEventBatteryLow);
    Settle();
    Ticks(2);
    m_host->Refuse();
    EXPECT_EQ(m_host->Current(), nullptr);
    Ticks(10);
    EXPECT_EQ(m_shutdowns, 1);
    EXPECT_EQ(m_manager->GetCurrentEvent(), static_cast<int>(kEventBatteryLow));
    Send({{kItemIsLowVoltTime, 2}});
    Settle();
    EXPECT_EQ(Countdowns().back(), Start(2, kEventBatteryLow));
    Ticks(3);
    EXPECT_EQ(m_shutdowns, 2);
}

// While the sequence runs (and dispatches the window's messages) no
// countdown can start or run out again.
class CrisisDuringShutdownTest : public CrisisTest {
protected:
    void OnShutdown() override {
        ++m_shutdowns;
        m_window.PostMessage(kMsgCountdownStart, 0, kEventBatteryLow);
        m_window.PostMessage(kMsgCountdownCancel, 0, 0);
        awtest::PumpUntil([] { return false; }, 50);
        m_host->Tick();
        m_host->Start(0, kEventBatteryLow);
        m_host->Tick();
        m_startedDuring = m_host->Current() != nullptr;
    }
    bool m_startedDuring = true;
};

TEST_F(CrisisDuringShutdownTest, TheSequenceNeverStartsTwice) {
    m_window.PostMessage(kMsgCountdownStart, 0, kEventBatteryLow);
    m_window.PostMessage(kMsgCountdownStart, 0, kEventBatteryLow);
    ASSERT_TRUE(awtest::PumpUntil([&] { return Countdowns().size() == 2; }));
    Ticks(1);
    EXPECT_EQ(m_shutdowns, 1);
    EXPECT_FALSE(m_startedDuring);
    Ticks(3);
    EXPECT_EQ(m_shutdowns, 1);
}

// The window timer drives the host by itself (one real 1 s tick).
TEST(CountdownTimer, TheWindowTimerTicksTheCountdown) {
    awtest::EnsureApp();
    COvMsgWindow window;
    COvfDataGroup names;
    int shutdowns = 0;
    CCountdownHost host(window, names, [&] { ++shutdowns; });
    window.PostMessage(kMsgCountdownStart, 0, kEventDisconnected);
    EXPECT_TRUE(awtest::PumpUntil([&] { return shutdowns == 1; }, 3000));
    EXPECT_EQ(host.LastTick().text, "[no Event]System wiil be shutdown after 0 seconds");
}

}  // namespace
