// Guards the countdown driver's word to its listener: a replaced countdown
// closes before the new one opens; the one that runs out closes, stops its
// timer and is gone before the listener acts on its end (the service runs
// the whole shutdown from there); a countdown of 0 s ticks at once only
// where the driver is told so.
#include "countdown/countdowndriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "contracts/events.h"
#include "support/eventually.h"

namespace {

constexpr int kHandTicks = 3600000;  // the timer never fires within a test

COvfDataGroup Names() {
    COvfDataGroup names;
    names.Add("Battery volt low", kEventBatteryLow);
    names.Add("Utility failure", kEventMainsFailed);
    return names;
}

TEST(CountdownDriver, TellsTheListenerEachStepInOrder) {
    const COvfDataGroup names = Names();
    std::vector<std::string> told;
    CCountdownDriver* self = nullptr;
    CCountdownDriver::Listener listener{
        .opened = [&](const CCountdown& c) { told.push_back("opened " + c.EventName()); },
        .ticked =
            [&](const CCountdown::TickResult& t) {
                told.push_back("ticked " + std::to_string(t.secondsLeft));
            },
        .closed = [&] { told.push_back("closed"); },
        .ranOut =
            [&](const CCountdown& c) {
                told.push_back("ran out " + c.EventName());
                // What the shutdown dispatches finds nothing to tick.
                EXPECT_EQ(self->Current(), nullptr);
                self->Tick();
            },
    };
    CCountdownDriver driver(names, listener, {.tickMs = kHandTicks});
    self = &driver;

    driver.Start(5, kEventBatteryLow);
    driver.Tick();
    driver.Start(1, kEventMainsFailed);
    driver.Tick();
    driver.Tick();
    driver.Tick();
    EXPECT_EQ(told, (std::vector<std::string>{"opened Battery volt low", "ticked 5", "closed",
                                              "opened Utility failure", "ticked 1", "ticked 0",
                                              "closed", "ran out Utility failure"}));
    EXPECT_EQ(driver.Current(), nullptr);
    EXPECT_TRUE(driver.LastTick().shutdown);
}

struct ZeroCase {
    const char* name;
    bool zeroTicksAtOnce;
    bool ranOutSoon;
};

class CountdownDriverZero : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(CountdownDriverZero, RunsOutAtOnceOnlyWhenTold) {
    const COvfDataGroup names = Names();
    int ranOut = 0;
    CCountdownDriver driver(names, {.ranOut = [&](const CCountdown&) { ++ranOut; }},
                            {.tickMs = kHandTicks, .zeroTicksAtOnce = GetParam().zeroTicksAtOnce});
    driver.Start(0, kEventBatteryLow);
    EXPECT_EQ(ranOut, 0) << "the tick comes after the queued messages, not inside Start";
    // A period of an hour cannot pass here: what has not ticked by then
    // waits for it.
    awtest::Eventually([&] { return ranOut != 0; }, 300,
                       [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
    EXPECT_EQ(ranOut, GetParam().ranOutSoon ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Timing, CountdownDriverZero,
                         ::testing::Values(ZeroCase{"AtOnce", true, true},
                                           ZeroCase{"AfterAPeriod", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
