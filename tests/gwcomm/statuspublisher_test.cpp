// Guards what the module publishes: everything once after connecting, then
// only changes; 568 = 1 once per disconnection and the whole set again after
// it; items the UPS does not report are never published.
#include "gwcomm/statuspublisher.h"

#include <gtest/gtest.h>

#include "contracts/items.h"

namespace {

UpsStatus Normal() {
    UpsStatus s;
    s.connected = true;
    s.inputVoltage = 230;
    s.inputFrequency = 50;
    s.outputVoltage = 230;
    s.outputFrequency = 50;
    s.outputLoad = 20;
    s.batteryCapacity = 100;
    s.temperature = 25;
    s.batteryVoltage = 27;
    return s;
}

TEST(StatusPublisher, WholeSetFirstThenOnlyChanges) {
    CStatusPublisher p;
    COvfDataGroup first = p.Connected(Normal());
    EXPECT_EQ(first.GetSize(), 8 + 8 + 1 + 5);
    EXPECT_EQ(first.GetIndex(kItemBatteryRuntime), -1) << "the UPS gives no runtime";
    EXPECT_EQ(first[kItemDisconnected].Get_int(), 0);
    EXPECT_FLOAT_EQ(first[kItemInputVoltage].Get_float(), 230.0f);
    EXPECT_EQ(p.Connected(Normal()).GetSize(), 0) << "nothing changed";
    UpsStatus failed = Normal();
    failed.mainsFailed = 1;
    failed.inputVoltage = 0;
    COvfDataGroup change = p.Connected(failed);
    ASSERT_EQ(change.GetSize(), 2);
    EXPECT_EQ(change[kItemMainsFailed].Get_int(), 1);
    EXPECT_FLOAT_EQ(change[kItemInputVoltage].Get_float(), 0.0f);
}

TEST(StatusPublisher, DisconnectionOnceThenTheWholeSetAgain) {
    CStatusPublisher p;
    COvfDataGroup down = p.Disconnected();
    ASSERT_EQ(down.GetSize(), 1) << "never connected: reported at once";
    EXPECT_EQ(down[kItemDisconnected].Get_int(), 1);
    EXPECT_EQ(p.Disconnected().GetSize(), 0);
    p.Connected(Normal());
    EXPECT_EQ(p.Disconnected().GetSize(), 1);
    COvfDataGroup back = p.Connected(Normal());
    EXPECT_EQ(back.GetSize(), 22);
    EXPECT_EQ(back[kItemDisconnected].Get_int(), 0);
}

TEST(StatusPublisher, UnreportedValuesAreLeftOut) {
    CStatusPublisher p;
    UpsStatus contacts;
    contacts.connected = true;
    contacts.measured = false;
    contacts.upsType = 1;
    COvfDataGroup g = p.Connected(contacts);
    EXPECT_EQ(g.GetIndex(kItemInputVoltage), -1);
    EXPECT_EQ(g.GetIndex(kItemBatteryVoltage), -1);
    EXPECT_EQ(g[kItemUpsType].Get_int(), 1);
    CStatusPublisher q;
    UpsStatus noCapacity = Normal();
    noCapacity.capacityKnown = false;
    noCapacity.temperatureKnown = false;
    g = q.Connected(noCapacity);
    EXPECT_EQ(g.GetIndex(kItemBatteryCapacity), -1);
    EXPECT_EQ(g.GetIndex(kItemInternalTemperature), -1);
    EXPECT_EQ(g.GetSize(), 20);
    // A power device without frequencies or a battery voltage.
    CStatusPublisher r;
    UpsStatus hid = Normal();
    hid.inputFrequencyKnown = false;
    hid.outputFrequencyKnown = false;
    hid.batteryVoltageKnown = false;
    g = r.Connected(hid);
    EXPECT_EQ(g.GetIndex(kItemInputFrequency), -1);
    EXPECT_EQ(g.GetIndex(kItemOutputFrequency), -1);
    EXPECT_EQ(g.GetIndex(kItemBatteryVoltage), -1);
    EXPECT_EQ(g.GetIndex(kItemBatteryRuntime), -1) << "no runtime, none published";
}

// What NUT's ups.status says beside the indications (a new battery asked
// for among them), and the runtime where the UPS gives it: an output
// counts as off when the UPS says so, or when it turns off with no voltage
// left at the output.
TEST(StatusPublisher, ConditionsAndRuntimeFollowTheUps) {
    CStatusPublisher p;
    UpsStatus s = Normal();
    s.runtimeSeconds = 1500;
    COvfDataGroup g = p.Connected(s);
    EXPECT_EQ(g[kItemBatteryRuntime].Get_int(), 1500);
    EXPECT_EQ(g[kItemOutputOff].Get_int(), 0);
    s.overload = 1;
    s.boost = 1;
    s.shutdownActive = 1;  // counting down to the turn-off, output still on
    s.replaceBattery = 1;
    g = p.Connected(s);
    EXPECT_EQ(g[kItemOverloaded].Get_int(), 1);
    EXPECT_EQ(g[kItemBatteryNeedsReplacement].Get_int(), 1);
    EXPECT_EQ(g[kItemBoosting].Get_int(), 1);
    EXPECT_EQ(g.GetIndex(kItemOutputOff), -1);
    EXPECT_EQ(g.GetIndex(kItemBatteryRuntime), -1) << "unchanged";
    s.outputVoltage = 0;
    g = p.Connected(s);
    EXPECT_EQ(g[kItemOutputOff].Get_int(), 1);
    UpsStatus remote = Normal();
    remote.outputOff = 1;  // a server's OFF
    EXPECT_TRUE(IsOutputOff(remote));
}

TEST(StatusPublisher, TheRuntimeGoesWithItsSource) {
    CStatusPublisher p;
    UpsStatus s = Normal();
    s.runtimeSeconds = 1075;
    s.runtimeSource = kRuntimeMeasured;
    COvfDataGroup g = p.Connected(s);
    EXPECT_EQ(g[kItemBatteryRuntime].Get_int(), 1075);
    EXPECT_EQ(g[kItemBatteryRuntimeSource].Get_int(), kRuntimeMeasured);
    s.runtimeSeconds = 1000;
    g = p.Connected(s);
    ASSERT_EQ(g.GetSize(), 2) << "a new runtime comes with its source";
    EXPECT_EQ(g[kItemBatteryRuntime].Get_int(), 1000);
    s.runtimeSource = kRuntimeEstimatedLearnt;
    g = p.Connected(s);
    ASSERT_EQ(g.GetSize(), 2);
    EXPECT_EQ(g[kItemBatteryRuntimeSource].Get_int(), kRuntimeEstimatedLearnt);
    EXPECT_EQ(p.Connected(s).GetSize(), 0);
}

}  // namespace
