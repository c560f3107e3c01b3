// Guards the runtime estimate of a UPS that reports none: the battery model
// scales with the charge and falls faster than the load rises, a load near
// nothing counts as the least, the user's model comes before the learnt one,
// and without a model there is no estimate.
#include "gwcomm/batteryruntime.h"

#include <gtest/gtest.h>

#include "contracts/items.h"

namespace {

TEST(BatteryRuntime, TheModelScalesWithChargeAndLoad) {
    const BatteryModel hour{3600, kRuntimeEstimatedSet};
    struct Case {
        double charge;
        double load;
        int seconds;
    };
    const Case cases[] = {
        {100, 50, 3600},                    // the model itself
        {50, 50, 1800},  {100, 100, 1567},  // twice the load: 2^-1.2 of the time
        {100, 25, 8271}, {100, 0, 57056},   // nothing drawn: as the least load, 5 %
        {120, 50, 3600},                    // a charge above full counts as full
        {-5, 50, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(EstimateRuntimeSeconds(hour, c.charge, c.load), c.seconds, 1)
            << c.charge << " % at " << c.load << " %";
    }
    EXPECT_EQ(EstimateRuntimeSeconds(BatteryModel{}, 100, 50), -1) << "no model";
    // What a discharge teaches gives back its own runtime.
    const double learnt = FullSecondsAtHalfLoad(900, 30, 80);
    EXPECT_NEAR(EstimateRuntimeSeconds({learnt, kRuntimeEstimatedLearnt}, 30, 80), 900, 1);
    EXPECT_EQ(FullSecondsAtHalfLoad(900, 0, 80), 0);
}

TEST(BatteryRuntime, TheUsersModelComesFirst) {
    COvfDataGroup stored;
    EXPECT_EQ(BatteryModelOf(stored).fullSecondsAtHalfLoad, 0);
    COvfData learnt;
    learnt.m_nID = kItemBatteryModelLearnt;
    learnt.Set_float(1234.5f);
    stored.Add(learnt);
    stored.Add(0, kItemBatteryMinutes);  // not set
    BatteryModel m = BatteryModelOf(stored);
    EXPECT_FLOAT_EQ(static_cast<float>(m.fullSecondsAtHalfLoad), 1234.5f);
    EXPECT_EQ(m.source, kRuntimeEstimatedLearnt);
    COvfDataGroup set;
    set.Add(learnt);
    set.Add(20, kItemBatteryMinutes);
    m = BatteryModelOf(set);
    EXPECT_EQ(m.fullSecondsAtHalfLoad, 1200);
    EXPECT_EQ(m.source, kRuntimeEstimatedSet);
}

}  // namespace
