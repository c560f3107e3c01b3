// Guards the runtime crisis ("runtime left below N minutes") through the
// real service on upssim, a UPS that reports no runtime of its own: with a
// battery model the UPS module estimates the runtime, and an estimate below
// the user's minutes on battery is warned and counted down (the service's
// check of the UPS module's reading had refused it as "not shown"), the
// mains' return ending it; without a model there is no runtime, and the
// crisis starts nothing beside the mains failure's countdown, which runs
// without a restart.
#include <gtest/gtest.h>

#include <string>

#include "contracts/events.h"
#include "contracts/items.h"
#include "serviceonsim.h"

namespace {

using e2e::Eventually;
using RuntimeCrisisTest = e2e::ServiceOnSimTest;

constexpr int kEventMs = 15000;
const char* const kRuntimeCrisis = "isruntime=1\nisruntimemin=5\nisruntimetime=1\n";

TEST_F(RuntimeCrisisTest, AnEstimateBelowTheUsersMinutesIsCountedDownUntilTheMainsReturn) {
    // A full battery lasts a minute at half load: a few minutes at most.
    m_home.Settings(Settings(5, "batteryminutes=1\n", "", "", kRuntimeCrisis));
    StartService();
    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventRuntimeLow), kEventMs, mark));
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemCountdownOwner, static_cast<int>(kEventRuntimeLow), kEventMs, mark))
        << ReadText(m_home.File("service.log"));
    EXPECT_FALSE(m_watcher.Items(kItemCountdownStartRuntimeLow, mark).empty());
    const std::vector<COvfData> runtime = m_watcher.Items(kItemBatteryRuntime, mark);
    ASSERT_FALSE(runtime.empty());
    EXPECT_LT(runtime.back().Get_int(), 5 * 60);
    EXPECT_EQ(m_watcher.Items(kItemBatteryRuntimeSource, mark).back().Get_int(),
              kRuntimeEstimatedSet);

    m_sim.Send("mains restore");
    ASSERT_TRUE(m_watcher.WaitFor(
        kItemEventWarned, static_cast<int>(ClearingEventOf(kEventRuntimeLow)), kEventMs, mark));
    EXPECT_TRUE(m_watcher.WaitFor(kItemCountdownOwner, -1, kEventMs, mark));
    EXPECT_FALSE(FileExists(m_home.PowerFile()));
    StopService();
}

TEST_F(RuntimeCrisisTest, WithoutARuntimeOnlyTheMainsFailureCountsDown) {
    m_home.Settings(Settings(5, "", "", "", kRuntimeCrisis));
    StartService();
    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), kEventMs, mark));
    // Two reports of the seconds left: the countdown went on for 10 s.
    ASSERT_TRUE(m_watcher.WaitFor(kItemCountdownLeft, 290, kEventMs, mark));
    EXPECT_TRUE(m_watcher.Items(kItemBatteryRuntime, mark).empty());
    EXPECT_TRUE(m_watcher.Items(kItemCountdownStartRuntimeLow, mark).empty());
    EXPECT_EQ(m_watcher.Items(kItemCountdownStartMainsFailed, mark).size(), 1u);
    for (const COvfData& owner : m_watcher.Items(kItemCountdownOwner, mark)) {
        EXPECT_EQ(owner.Get_int(), static_cast<int>(kEventMainsFailed));
    }
    for (const COvfData& warned : m_watcher.Items(kItemEventWarned, mark)) {
        EXPECT_EQ(warned.Get_int(), static_cast<int>(kEventMainsFailed));
    }
    StopService();
}

}  // namespace
