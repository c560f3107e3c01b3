// Guards the crisis rules end to end on the real message engine: the
// settings and events that another member sends start, restart, replace and
// cancel the countdown of the service window, which is then driven by
// ticks, not by waiting; the shutdown runs once per countdown; the countdown
// follows the crisis still on whose shutdown comes first, with the time it
// has left, unless the user refused it; the start time the agent is told is
// always that crisis's. A crisis check lets a crisis announced by another
// member count down only when the UPS module's reading shows it.
#include <gtest/gtest.h>

#include <atomic>

#include "awservice/countdownhost.h"
#include "awservice/crisismanager.h"
#include "awservice/servicemessages.h"
#include "awservice/settingspublisher.h"
#include "contracts/items.h"
#include "crisis/crisisconditions.h"
#include "ovapi/settingstable.h"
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
        // Both clocks move with the ticks: one tick is one second.
        m_manager->SetTimeOfDay([this] { return kTimeOfDay + static_cast<int>(m_nowMs / 1000); });
        m_manager->SetClock([this] { return m_nowMs.load(); });
        m_manager->SetSleeper([](int) {});
        m_host = std::make_unique<CCountdownHost>(
            m_window, m_names, [this] { OnShutdown(); }, kNoTimerMs);
        Prepare(*m_manager);
        ASSERT_EQ(m_manager->InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
        ASSERT_TRUE(m_peer.Join(m_channel));
    }
    void TearDown() override {
        m_manager.reset();
        m_host.reset();
    }

    virtual void OnShutdown() { ++m_shutdowns; }
    // Before the manager joins: its seams.
    virtual void Prepare(CCrisisManager&) {}

    void Send(std::initializer_list<std::pair<UINT, int>> items) {
        COvfDataGroup group;
        for (const auto& [id, value] : items) {
            group.Add(value, id);
        }
        ASSERT_EQ(m_peer.SendMsg(group, 0), 1);
    }
    void Event(UINT event) { Send({{kItemEventWarned, static_cast<int>(event)}}); }
    void SendLoad(float percent) {
        COvfData load;
        load.m_nID = kItemOutputLoad;
        load.Set_float(percent);
        COvfDataGroup group;
        group.Add(load);
        ASSERT_EQ(m_peer.SendMsg(group, 0), 1);
    }
    // A marker the peer sends after the items under test: once the window
    // has it, the manager has handled everything sent before.
    void Settle() {
        Send({{kItemCmdReloadSchedules, 0}});
        size_t before = m_reloads;
        ASSERT_TRUE(awtest::PumpUntil([&] { return CountReloads() > before; }));
        m_reloads = CountReloads();
    }
    // Once the peer has the manager's answer to a marker, it has every group
    // the manager sent before (the engine keeps one sender's order).
    void SettleOutgoing() {
        ++m_polarityMarkers;
        Send({{kItemCmdSignalSettings, 1}});
        ASSERT_TRUE(m_peer.WaitForCount(kItemPolarityChanged, m_polarityMarkers));
    }
    // The start times published so far, (item, time of day) in order.
    std::vector<std::pair<UINT, int>> Published() {
        SettleOutgoing();
        std::vector<std::pair<UINT, int>> found;
        for (const COvfDataGroup& group : m_peer.Groups()) {
            for (const CrisisCondition& condition : CrisisConditions()) {
                if (group.GetIndex(condition.startTimeItem) >= 0) {
                    found.emplace_back(condition.startTimeItem,
                                       group[condition.startTimeItem].Get_int());
                }
            }
        }
        return found;
    }
    // The countdown's owner as last published (-1 when none was).
    int LastOwner() {
        SettleOutgoing();
        int owner = -1;
        for (const COvfDataGroup& group : m_peer.Groups()) {
            if (group.GetIndex(kItemCountdownOwner) >= 0) {
                owner = group[kItemCountdownOwner].Get_int();
            }
        }
        return owner;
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
    static WindowMessage Cancel() { return {kMsgCountdownCancel, kCountdownCancelOver, 0}; }
    static WindowMessage Refused() { return {kMsgCountdownCancel, kCountdownCancelRefused, 0}; }
    // Ticks n times; the text of the last tick.
    std::string Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            m_nowMs += 1000;
            m_host->Driver().Tick();
        }
        return m_host->Driver().LastTick().text;
    }

    ProgramHome m_home{"awservice"};
    COvfDataGroup m_names;
    awtest::CRecordingWindow m_window;
    awtest::CPeer m_peer;
    std::string m_channel;
    std::unique_ptr<CCrisisManager> m_manager;
    std::unique_ptr<CCountdownHost> m_host;
    size_t m_reloads = 0;
    size_t m_polarityMarkers = 0;
    int m_shutdowns = 0;
    std::atomic<long long> m_nowMs{0};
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
        EXPECT_EQ(published.GetSize(), 2);
        EXPECT_EQ(published[condition.startTimeItem].Get_int(), kTimeOfDay);
        EXPECT_EQ(published[kItemCountdownOwner].Get_int(), static_cast<int>(condition.event));
        // Over before the next, which would otherwise end later and wait.
        Event(ClearingEventOf(condition.event));
        Settle();
        EXPECT_EQ(Countdowns().back(), Cancel());
        EXPECT_EQ(LastOwner(), -1);
    }
}

TEST_F(CrisisTest, BatteryLowOf30SecondsShutsDownOnTheThirtyFirstTick) {
    Send({{kItemIsLowVolt, 1}, {kItemIsLowVoltTime, 30}});
    Event(kEventBatteryLow);
    Settle();
    ASSERT_EQ(Countdowns(), (std::vector<WindowMessage>{Start(30, kEventBatteryLow)}));
    ASSERT_NE(m_host->Driver().Current(), nullptr);
    EXPECT_EQ(Ticks(1), "[Battery volt low]System wiil be shutdown after 30 seconds");
    EXPECT_EQ(Ticks(29), "[Battery volt low]System wiil be shutdown after 1 seconds");
    EXPECT_EQ(m_shutdowns, 0);
    EXPECT_EQ(Ticks(1), "[Battery volt low]System wiil be shutdown after 0 seconds");
    EXPECT_EQ(m_shutdowns, 1);
    EXPECT_EQ(m_host->Driver().Current(), nullptr);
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

// Nothing to count down: the shutdown runs at once, not a tick later.
TEST_F(CrisisTest, DelayZeroShutsDownAtOnce) {
    Send({{kItemIsLowVolt, 1}, {kItemIsLowVoltTime, 0}});
    Event(kEventBatteryLow);
    Settle();
    // The test's own timer period is an hour: only the zero wait can run it.
    EXPECT_TRUE(awtest::PumpUntil([&] { return m_shutdowns == 1; }, 3000));
    EXPECT_EQ(m_host->Driver().LastTick().text,
              "[Battery volt low]System wiil be shutdown after 0 seconds");
    Ticks(3);
    EXPECT_EQ(m_shutdowns, 1);
}

// A computer that monitors another computer's UPS shuts down at once when
// that computer announces FSD ("UPS will turn off" on a remote link),
// whatever its own rule for that event says; on a local link the rule holds.
struct FsdCase {
    int link, ruleOn, minutes;
    int seconds;  // of the countdown; -1: none
};

class ServingFsdTest : public CrisisTest, public ::testing::WithParamInterface<FsdCase> {};

TEST_P(ServingFsdTest, TheServingComputersFsdShutsAMonitorDownAtOnce) {
    const FsdCase& c = GetParam();
    Send({{kItemLink, c.link}, {kItemIsPowerPc, c.ruleOn}, {kItemIsPowerPcTime, c.minutes}});
    Event(kEventUpsTurnOff);
    Settle();
    std::vector<WindowMessage> expected;
    if (c.seconds >= 0) {
        expected.push_back(Start(c.seconds, kEventUpsTurnOff));
    }
    EXPECT_EQ(Countdowns(), expected);
    if (c.seconds == 0) {
        EXPECT_TRUE(awtest::PumpUntil([&] { return m_shutdowns == 1; }, 3000)) << "at once";
    }
    Ticks(1);
    EXPECT_EQ(m_shutdowns, c.seconds == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Links, ServingFsdTest,
                         ::testing::Values(FsdCase{2, 0, 2, 0}, FsdCase{2, 1, 5, 0},
                                           FsdCase{3, 0, 2, -1}, FsdCase{3, 1, 5, 300}));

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
    EXPECT_EQ(m_host->Driver().Current(), nullptr);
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
    EXPECT_EQ(m_host->Driver().Current()->Event(), kEventMainsFailed);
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
    ASSERT_NE(m_host->Driver().Current(), nullptr);
    EXPECT_EQ(m_host->Driver().Current()->Event(), kEventBatteryLow);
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
                                          Cancel(), Start(180, kEventOverload), Refused()}));
    EXPECT_EQ(m_manager->GetCurrentEvent(), -1);
    EXPECT_EQ(m_host->Driver().Current(), nullptr);
}

// With the default settings: a mains failure, a short overload during its
// countdown, the overload clears. The mains are still off, and the
// overload's countdown would end later, so the mains' countdown goes on
// untouched and the shutdown comes 121 s after the mains failed, as without
// the overload.
TEST_F(CrisisTest, MainsCountdownOutlivesAnOverloadThatClears) {
    std::string settings = m_home.file(kSettingsFileName);
    ASSERT_EQ(WriteDefaultSettings(settings), 1);
    ASSERT_EQ(PublishSettings(*m_manager, settings), 1);
    ASSERT_GE(m_peer.WaitForItem(kItemIsOverloadTime), 0);
    ASSERT_EQ(PublishNormalStatus(*m_manager), 1);

    // As the UPS module and then the warning engine send them.
    Send({{kItemMainsFailed, 1}});
    Event(kEventMainsFailed);
    Settle();
    EXPECT_EQ(Ticks(10), "[Utility failure]System wiil be shutdown after 111 seconds");
    SendLoad(112);
    Event(kEventOverload);
    Settle();
    Ticks(5);
    SendLoad(23);
    Event(ClearingEventOf(kEventOverload));
    Settle();

    EXPECT_EQ(Countdowns(), (std::vector<WindowMessage>{Start(120, kEventMainsFailed)}));
    EXPECT_EQ(m_manager->GetCurrentEvent(), static_cast<int>(kEventMainsFailed));
    // The agent, which starts the overload's countdown on its own, is told
    // the mains' own start time again.
    EXPECT_EQ(Published(),
              (std::vector<std::pair<UINT, int>>{{kItemCountdownStartMainsFailed, kTimeOfDay},
                                                 {kItemCountdownStartMainsFailed, kTimeOfDay}}));

    EXPECT_EQ(Ticks(1), "[Utility failure]System wiil be shutdown after 105 seconds");
    Ticks(104);
    EXPECT_EQ(m_shutdowns, 0);
    EXPECT_EQ(Ticks(1), "[Utility failure]System wiil be shutdown after 0 seconds");
    EXPECT_EQ(m_shutdowns, 1);
}

// Crises that overlap: which crisis owns the countdown as they begin, end
// and change their delays, and which start times the agent is told. Mains
// failure and overload count 120 s, battery low 30 s; bypass is switched
// off. Ticks are seconds; time of day T is the test's start.
enum class Do { kBegin, kClear, kSwitchOff, kRefuse, kTick, kDelay };
struct Step {
    Do what;
    UINT event = 0;  // the condition's event; the number of ticks for kTick
    int delay = 0;   // kDelay: the new value of the event's delay item
};
struct Overlap {
    const char* name;
    std::vector<Step> steps;
    std::vector<WindowMessage> countdowns;
    int current;    // the event owning the countdown at the end, -1 none
    int shutdowns;  // after one more tick
    std::vector<std::pair<UINT, int>> published;  // (start-time item, seconds after T)
};

void PrintTo(const Overlap& overlap, std::ostream* out) {
    *out << overlap.name;
}

class CrisisOverlapTest : public CrisisTest, public ::testing::WithParamInterface<Overlap> {};

constexpr UINT kMains = kEventMainsFailed;
constexpr UINT kOverload = kEventOverload;
constexpr UINT kLow = kEventBatteryLow;
constexpr UINT kMainsAt = kItemCountdownStartMainsFailed;
constexpr UINT kOverloadAt = kItemCountdownStartOverload;
constexpr UINT kLowAt = kItemCountdownStartBatteryLow;

WindowMessage StartOf(int seconds, UINT event) {
    return {kMsgCountdownStart, static_cast<WPARAM>(seconds), static_cast<LPARAM>(event)};
}
const WindowMessage kCancelled{kMsgCountdownCancel, kCountdownCancelOver, 0};
// The journal says why: a refusal is told apart.
const WindowMessage kRefused{kMsgCountdownCancel, kCountdownCancelRefused, 0};

TEST_P(CrisisOverlapTest, TheCountdownFollowsTheCrisisStillOnThatEndsFirst) {
    const Overlap& overlap = GetParam();
    Send({{kItemIsAcFailDelay, 1},
          {kItemIsAcFailDelayTime, 2},
          {kItemIsOverload, 1},
          {kItemIsOverloadTime, 2},
          {kItemIsLowVolt, 1},
          {kItemIsLowVoltTime, 30},
          {kItemIsBypass, 0},
          {kItemIsBypassTime, 1}});
    for (const Step& step : overlap.steps) {
        const CrisisCondition* condition = FindCrisisByEvent(step.event);
        switch (step.what) {
            case Do::kBegin:
                Event(step.event);
                break;
            case Do::kClear:
                Event(ClearingEventOf(step.event));
                break;
            case Do::kSwitchOff:
                Send({{condition->switchItem, 0}});
                break;
            case Do::kRefuse:
                Send({{kItemShutdownRefused, 1}});
                break;
            case Do::kTick:
                Ticks(static_cast<int>(step.event));
                break;
            case Do::kDelay:
                Send({{condition->delayItem, step.delay}});
                break;
        }
        Settle();
    }
    EXPECT_EQ(Countdowns(), overlap.countdowns);
    EXPECT_EQ(m_manager->GetCurrentEvent(), overlap.current);
    std::vector<std::pair<UINT, int>> published;
    for (const auto& [item, seconds] : overlap.published) {
        published.emplace_back(item, kTimeOfDay + seconds);
    }
    EXPECT_EQ(Published(), published);
    EXPECT_EQ(LastOwner(), overlap.current) << "the agent is told who owns the countdown";
    Ticks(1);
    EXPECT_EQ(m_shutdowns, overlap.shutdowns);
}

INSTANTIATE_TEST_SUITE_P(
    Crises, CrisisOverlapTest,
    ::testing::Values(
        // A newer crisis whose countdown would end later does not put the
        // shutdown off: it is kept, and the agent is told the owner's start.
        Overlap{"NewerEndingLaterWaits",
                {{Do::kBegin, kMains},
                 {Do::kTick, 10},
                 {Do::kBegin, kOverload},
                 {Do::kTick, 5},
                 {Do::kClear, kOverload}},
                {StartOf(120, kMains)},
                static_cast<int>(kMains),
                0,
                {{kMainsAt, 0}, {kMainsAt, 0}}},
        // One that ends sooner takes the countdown, and hands it back.
        Overlap{"NewerEndingSoonerTakesOverAndHandsBack",
                {{Do::kBegin, kMains},
                 {Do::kTick, 10},
                 {Do::kBegin, kLow},
                 {Do::kTick, 5},
                 {Do::kClear, kLow}},
                {StartOf(120, kMains), StartOf(30, kLow), StartOf(105, kMains)},
                static_cast<int>(kMains),
                0,
                {{kMainsAt, 0}, {kLowAt, 10}, {kMainsAt, 0}}},
        // The same deadline: the newer one replaces the countdown.
        Overlap{"NewerEndingAtTheSameTimeReplaces",
                {{Do::kBegin, kMains}, {Do::kBegin, kOverload}},
                {StartOf(120, kMains), StartOf(120, kOverload)},
                static_cast<int>(kOverload),
                0,
                {{kMainsAt, 0}, {kOverloadAt, 0}}},
        // The kept crisis takes over when the owner clears, with its own time.
        Overlap{"OlderClearsAndTheKeptOneTakesOver",
                {{Do::kBegin, kMains},
                 {Do::kTick, 10},
                 {Do::kBegin, kOverload},
                 {Do::kTick, 5},
                 {Do::kClear, kMains}},
                {StartOf(120, kMains), StartOf(115, kOverload)},
                static_cast<int>(kOverload),
                0,
                {{kMainsAt, 0}, {kMainsAt, 0}, {kOverloadAt, 10}}},
        Overlap{"NewerSwitchedOff",
                {{Do::kBegin, kMains}, {Do::kTick, 20}, {Do::kBegin, kLow}, {Do::kSwitchOff, kLow}},
                {StartOf(120, kMains), StartOf(30, kLow), StartOf(100, kMains)},
                static_cast<int>(kMains),
                0,
                {{kMainsAt, 0}, {kLowAt, 20}, {kMainsAt, 0}}},
        // On a handover the crisis that ends first wins, not the newest.
        Overlap{"HandoverGoesToTheFirstToEnd",
                {{Do::kBegin, kMains},
                 {Do::kTick, 10},
                 {Do::kBegin, kOverload},
                 {Do::kTick, 5},
                 {Do::kBegin, kLow},
                 {Do::kClear, kLow}},
                {StartOf(120, kMains), StartOf(30, kLow), StartOf(105, kMains)},
                static_cast<int>(kMains),
                0,
                {{kMainsAt, 0}, {kMainsAt, 0}, {kLowAt, 15}, {kMainsAt, 0}}},
        Overlap{"ThreeCrises",
                {{Do::kBegin, kMains},
                 {Do::kTick, 2},
                 {Do::kBegin, kLow},
                 {Do::kTick, 3},
                 {Do::kBegin, kOverload},
                 {Do::kTick, 4},
                 {Do::kClear, kLow},
                 {Do::kClear, kOverload}},
                {StartOf(120, kMains), StartOf(30, kLow), StartOf(111, kMains)},
                static_cast<int>(kMains),
                0,
                {{kMainsAt, 0}, {kLowAt, 2}, {kLowAt, 2}, {kMainsAt, 0}}},
        // A longer delay for the owner: the kept crisis now ends first.
        Overlap{"OwnersLongerDelayHandsOver",
                {{Do::kBegin, kMains},
                 {Do::kTick, 10},
                 {Do::kBegin, kOverload},
                 {Do::kTick, 10},
                 {Do::kDelay, kMains, 5}},
                {StartOf(120, kMains), StartOf(110, kOverload)},
                static_cast<int>(kOverload),
                0,
                {{kMainsAt, 0}, {kMainsAt, 0}, {kOverloadAt, 10}}},
        // A shorter delay for the kept crisis: it counts it from now and,
        // ending first, takes over.
        Overlap{"KeptCrisisShorterDelayTakesOver",
                {{Do::kBegin, kMains},
                 {Do::kTick, 10},
                 {Do::kBegin, kOverload},
                 {Do::kTick, 10},
                 {Do::kDelay, kOverload, 1}},
                {StartOf(120, kMains), StartOf(60, kOverload)},
                static_cast<int>(kOverload),
                0,
                {{kMainsAt, 0}, {kMainsAt, 0}, {kOverloadAt, 20}}},
        // A delay change that leaves the owner first to end changes nothing.
        Overlap{"KeptCrisisDelayChangeKeepsTheOwner",
                {{Do::kBegin, kMains},
                 {Do::kTick, 10},
                 {Do::kBegin, kOverload},
                 {Do::kDelay, kOverload, 3}},
                {StartOf(120, kMains)},
                static_cast<int>(kMains),
                0,
                {{kMainsAt, 0}, {kMainsAt, 0}}},
        Overlap{"SwitchedOffOlderStaysQuiet",
                {{Do::kBegin, kEventBypass}, {Do::kBegin, kOverload}, {Do::kClear, kOverload}},
                {StartOf(120, kOverload), kCancelled},
                -1,
                0,
                {{kOverloadAt, 0}}},
        // The refusal covers the crises on when the user refused; a later one
        // counts down, and when it ends the refused one stays quiet.
        Overlap{"RefusedThenANewCrisis",
                {{Do::kBegin, kMains},
                 {Do::kRefuse},
                 {Do::kTick, 3},
                 {Do::kBegin, kOverload},
                 {Do::kTick, 3},
                 {Do::kClear, kOverload}},
                {StartOf(120, kMains), kRefused, StartOf(120, kOverload), kCancelled},
                -1,
                0,
                {{kMainsAt, 0}, {kOverloadAt, 3}}},
        Overlap{"RefusedCrisisDelayChangeStaysQuiet",
                {{Do::kBegin, kMains}, {Do::kRefuse}, {Do::kDelay, kMains, 1}},
                {StartOf(120, kMains), kRefused},
                -1,
                0,
                {{kMainsAt, 0}}},
        Overlap{
            "RefusedBothThenOneClears",
            {{Do::kBegin, kMains}, {Do::kBegin, kOverload}, {Do::kRefuse}, {Do::kClear, kOverload}},
            {StartOf(120, kMains), StartOf(120, kOverload), kRefused},
            -1,
            0,
            {{kMainsAt, 0}, {kOverloadAt, 0}}},
        // A refused crisis that clears and comes back is a new one.
        Overlap{"RefusedCrisisComesBack",
                {{Do::kBegin, kMains},
                 {Do::kRefuse},
                 {Do::kClear, kMains},
                 {Do::kTick, 5},
                 {Do::kBegin, kMains}},
                {StartOf(120, kMains), kRefused, StartOf(120, kMains)},
                static_cast<int>(kMains),
                0,
                {{kMainsAt, 0}, {kMainsAt, 5}}}),
    [](const ::testing::TestParamInfo<Overlap>& info) { return std::string(info.param.name); });

// A crisis the warning engine found on at its start counts down like one
// that begins: from the start time the channel still holds for it while
// that countdown would still run (a restart costs no time on battery),
// otherwise from now.
struct OnAtStartCase {
    const char* name;
    int timeOfDay;  // now
    int stored;     // the start time the channel holds; kNone: none
    int seconds;    // of the countdown
    int published;  // the start time the agent is told
};
constexpr int kNone = -1000000;

void PrintTo(const OnAtStartCase& c, std::ostream* out) {
    *out << c.name;
}

// What the UPS module's reading says of the crisis a member announced:
// first, and once a later group came.
enum class Reading { kHolds, kNot, kNotYet };

struct CheckCase {
    const char* name;
    Reading first;
    Reading later;
    bool countdown;
};

class CrisisCheckTest : public CrisisTest, public ::testing::WithParamInterface<CheckCase> {
protected:
    void Prepare(CCrisisManager& manager) override {
        manager.SetCrisisCheck([this](UINT) -> std::optional<bool> {
            const Reading r = m_reading.load();
            if (r == Reading::kNotYet) {
                return std::nullopt;
            }
            return r == Reading::kHolds;
        });
    }
    std::atomic<Reading> m_reading{Reading::kNotYet};
};

TEST_P(CrisisCheckTest, AnAnnouncedCrisisCountsDownOnlyWhenTheReadingShowsIt) {
    const CheckCase& c = GetParam();
    Send({{kItemIsAcFailDelay, 1}, {kItemIsAcFailDelayTime, 2}});
    m_reading = c.first;
    Event(kEventMainsFailed);
    Settle();
    m_reading = c.later;
    Send({{kItemMainsFailed, 1}});  // the module's next group
    Settle();
    EXPECT_EQ(Countdowns(), c.countdown ? std::vector<WindowMessage>{Start(120, kEventMainsFailed)}
                                        : std::vector<WindowMessage>{});
    EXPECT_EQ(m_manager->GetCurrentEvent(), c.countdown ? int(kEventMainsFailed) : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrisisCheckTest,
    ::testing::Values(CheckCase{"Holds", Reading::kHolds, Reading::kNot, true},
                      CheckCase{"DoesNotHold", Reading::kNot, Reading::kHolds, false},
                      CheckCase{"ReadLaterAndHolds", Reading::kNotYet, Reading::kHolds, true},
                      CheckCase{"ReadLaterAndDoesNotHold", Reading::kNotYet, Reading::kNot, false},
                      CheckCase{"NotReadYet", Reading::kNotYet, Reading::kNotYet, false}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

class CrisisOnAtStartTest : public CrisisTest,
                            public ::testing::WithParamInterface<OnAtStartCase> {};

TEST_P(CrisisOnAtStartTest, ItCountsFromItsStoredStartWhileThatCountdownWouldRun) {
    const OnAtStartCase& c = GetParam();
    m_manager->SetTimeOfDay([&c] { return c.timeOfDay; });
    Send({{kItemIsAcFailDelay, 1}, {kItemIsAcFailDelayTime, 2}});
    if (c.stored != kNone) {
        Send({{kItemCountdownStartMainsFailed, c.stored}});
    }
    Send({{kItemCrisisOnAtStart, static_cast<int>(kEventMainsFailed)}});
    Settle();
    EXPECT_EQ(Countdowns(), (std::vector<WindowMessage>{Start(c.seconds, kEventMainsFailed)}));
    EXPECT_EQ(Published(),
              (std::vector<std::pair<UINT, int>>{{kItemCountdownStartMainsFailed, c.published}}));
    Ticks(c.seconds + 1);
    EXPECT_EQ(m_shutdowns, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Stored, CrisisOnAtStartTest,
    ::testing::Values(
        OnAtStartCase{"None", kTimeOfDay, kNone, 120, kTimeOfDay},
        OnAtStartCase{"ThirtySecondsAgo", kTimeOfDay, kTimeOfDay - 30, 90, kTimeOfDay - 30},
        OnAtStartCase{"BeforeMidnight", 10, 24 * 3600 - 20, 90, 24 * 3600 - 20},
        OnAtStartCase{"AsOldAsTheDelay", kTimeOfDay, kTimeOfDay - 120, 120, kTimeOfDay},
        OnAtStartCase{"Older", kTimeOfDay, kTimeOfDay - 3000, 120, kTimeOfDay},
        OnAtStartCase{"Later", kTimeOfDay, kTimeOfDay + 5, 120, kTimeOfDay},
        OnAtStartCase{"NoTimeOfDay", kTimeOfDay, 24 * 3600 + 3700, 120, kTimeOfDay}),
    [](const ::testing::TestParamInfo<OnAtStartCase>& info) {
        return std::string(info.param.name);
    });

// Found on at start is a crisis that begins: it is weighed against the
// running countdown, and one already known is not counted again.
TEST_F(CrisisTest, ACrisisOnAtStartIsWeighedAsOneThatBegins) {
    Send({{kItemIsAcFailDelay, 1},
          {kItemIsAcFailDelayTime, 2},
          {kItemIsLowVolt, 1},
          {kItemIsLowVoltTime, 30}});
    Send({{kItemCrisisOnAtStart, static_cast<int>(kEventBatteryLow)}});
    Settle();
    Ticks(5);
    Send({{kItemCrisisOnAtStart, static_cast<int>(kEventMainsFailed)}});
    Send({{kItemCrisisOnAtStart, static_cast<int>(kEventBatteryLow)}});
    Send({{kItemCrisisOnAtStart, 1066}});  // not a crisis
    Settle();
    EXPECT_EQ(Countdowns(), (std::vector<WindowMessage>{Start(30, kEventBatteryLow)}));
    Ticks(3);
    Event(ClearingEventOf(kEventBatteryLow));
    Settle();
    EXPECT_EQ(Countdowns().back(), Start(117, kEventMainsFailed));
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
    m_host->Driver().Hide();
    EXPECT_TRUE(m_host->Driver().Current()->IsHidden());
    Ticks(3);
    EXPECT_EQ(m_shutdowns, 1);

    Event(kEventBatteryLow);
    Settle();
    Ticks(2);
    m_host->Driver().Refuse();
    EXPECT_EQ(m_host->Driver().Current(), nullptr);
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
        m_host->Driver().Tick();
        m_host->Start(0, kEventBatteryLow);
        m_host->Driver().Tick();
        m_startedDuring = m_host->Driver().Current() != nullptr;
    }
    bool m_startedDuring = true;
};

TEST_F(CrisisDuringShutdownTest, TheSequenceNeverStartsTwice) {
    m_window.PostMessage(kMsgCountdownStart, 0, kEventBatteryLow);
    m_window.PostMessage(kMsgCountdownStart, 0, kEventBatteryLow);
    // A countdown of 0 s runs out as soon as the queue is handled: the
    // sequence may already have run (and posted its own messages).
    ASSERT_TRUE(awtest::PumpUntil([&] { return Countdowns().size() >= 2 && m_shutdowns > 0; }));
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
    EXPECT_EQ(host.Driver().LastTick().text, "[no Event]System wiil be shutdown after 0 seconds");
}

}  // namespace
