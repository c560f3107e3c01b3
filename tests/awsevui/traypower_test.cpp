// Guards what the tray says of the power: the icon by mains, battery,
// connection and service, never by the countdown (a refused countdown
// during a mains failure keeps the on-battery icon); the tool tip with the
// charge, the runtime where known and the countdown's time left, within
// the tray's 63 characters.
#include "awsevui/traypower.h"

#include <gtest/gtest.h>

#include <vector>

#include "contracts/items.h"
#include "ovgui/trayiconnames.h"

namespace {

COvfData Int(UINT id, int value) {
    COvfData item;
    item.m_nID = id;
    item.Set_int(value);
    return item;
}

COvfData Float(UINT id, float value) {
    COvfData item;
    item.m_nID = id;
    item.Set_float(value);
    return item;
}

TEST(TrayPower, IconAndToolTipFollowThePower) {
    struct {
        std::vector<COvfData> items;
        bool serviceRuns;
        std::optional<int> countdown;
        const char* icon;
        const char* tip;
    } cases[] = {
        {{}, true, {}, kTrayIconDisconnected, "Ampwarden"},
        {{Int(kItemDisconnected, 0), Float(kItemBatteryCapacity, 99.6f)},
         true,
         {},
         kTrayIconConnected,
         "On mains: 100 %"},
        {{Int(kItemDisconnected, 0), Int(kItemMainsFailed, 1), Float(kItemBatteryCapacity, 87),
          Int(kItemBatteryRuntime, 754)},
         true,
         83,
         kTrayIconOnBattery,
         "On battery: 87 %, 12 min left\nShutdown in 01:23"},
        {{Int(kItemDisconnected, 0), Int(kItemMainsFailed, 1), Int(kItemBatteryLow, 1),
          Int(kItemBatteryRuntime, 45)},
         true,
         {},
         kTrayIconBatteryLow,
         "Battery low: 45 s left"},
        {{Int(kItemDisconnected, 0), Int(kItemMainsFailed, 1), Int(kItemBatteryRuntime, 4500)},
         true,
         3700,
         kTrayIconOnBattery,
         "On battery: 1 h 15 min left\nShutdown in 1:01:40"},
        {{Int(kItemDisconnected, 1), Int(kItemMainsFailed, 1)},
         true,
         {},
         kTrayIconDisconnected,
         "The UPS does not answer"},
        {{Int(kItemDisconnected, 0), Int(kItemMainsFailed, 1)},
         false,
         30,
         kTrayIconDisconnected,
         "The monitoring service is not running\nShutdown in 00:30"},
        // A charge that is no percentage is left out.
        {{Int(kItemDisconnected, 0), Float(kItemBatteryCapacity, -3)},
         true,
         {},
         kTrayIconConnected,
         "On mains"},
    };
    for (const auto& c : cases) {
        CTrayPower power;
        for (const COvfData& item : c.items) {
            power.Take(item);
        }
        power.SetServiceRunning(c.serviceRuns);
        power.SetCountdownLeft(c.countdown);
        EXPECT_STREQ(power.IconName(), c.icon) << c.tip;
        EXPECT_EQ(power.ToolTip(), c.tip);
        EXPECT_LE(power.ToolTip().size(), 63u);
        EXPECT_EQ(power.Alert(), c.countdown.has_value());
    }
}

// A service started again has said nothing yet: the tray does not show the
// last state of the one that stopped as the UPS's.
TEST(TrayPower, AServiceStartedAgainIsNotTakenForConnectedBeforeItSaysSo) {
    CTrayPower power;
    power.Take(Int(kItemDisconnected, 0));
    power.Take(Int(kItemMainsFailed, 1));
    EXPECT_TRUE(power.SetServiceRunning(false));
    EXPECT_TRUE(power.SetServiceRunning(true));
    EXPECT_STREQ(power.IconName(), kTrayIconDisconnected);
    EXPECT_EQ(power.ToolTip(), "Ampwarden");
    EXPECT_TRUE(power.Take(Int(kItemDisconnected, 0)));
    EXPECT_STREQ(power.IconName(), kTrayIconOnBattery);
    // Its first word may come before it is seen running.
    power.SetServiceRunning(false);
    power.Take(Int(kItemDisconnected, 0));
    power.SetServiceRunning(true);
    EXPECT_STREQ(power.IconName(), kTrayIconOnBattery);
}

// A service whose marker is held but whose heartbeat stands still for 5 s
// does not answer; beating again, it is believed connected from its next
// reading on (a disconnection it said before stands at once).
TEST(TrayPower, AServiceThatStopsBeatingDoesNotAnswerUntilItBeatsAndReadsAgain) {
    long long now = 0;
    CTrayPower power([&] { return now; });
    power.Take(Int(kItemDisconnected, 0));
    power.Take(Int(kItemMainsFailed, 1));
    EXPECT_FALSE(power.TakeBeat(1, 1));
    now += 4999;
    EXPECT_FALSE(power.TakeBeat(1, 1));
    EXPECT_FALSE(power.CheckServiceAnswers());
    now += 1;
    EXPECT_TRUE(power.CheckServiceAnswers());
    EXPECT_STREQ(power.IconName(), kTrayIconDisconnected);
    EXPECT_EQ(power.ToolTip(), "The monitoring service does not answer");
    EXPECT_FALSE(power.CheckServiceAnswers());

    now += 30000;
    EXPECT_TRUE(power.TakeBeat(2, 1));
    EXPECT_TRUE(power.ServiceAnswers());
    EXPECT_STREQ(power.IconName(), kTrayIconDisconnected);
    EXPECT_EQ(power.ToolTip(), "Ampwarden");
    EXPECT_FALSE(power.TakeBeat(2, 1));
    EXPECT_TRUE(power.TakeBeat(3, 2));  // the next reading
    EXPECT_STREQ(power.IconName(), kTrayIconOnBattery);

    power.Take(Int(kItemDisconnected, 1));
    now += 5000;
    EXPECT_TRUE(power.CheckServiceAnswers());
    EXPECT_TRUE(power.TakeBeat(4, 2));
    EXPECT_EQ(power.ToolTip(), "The UPS does not answer");

    // A service seen starting has 5 s for its first beat.
    power.SetServiceRunning(false);
    now += 10000;
    EXPECT_FALSE(power.CheckServiceAnswers());
    EXPECT_EQ(power.ToolTip(), "The monitoring service is not running");
    power.SetServiceRunning(true);
    now += 4999;
    EXPECT_FALSE(power.CheckServiceAnswers());
    now += 1;
    EXPECT_TRUE(power.CheckServiceAnswers());
}

// Readings alone keep the service answering (it beats only while its module
// tells none); the first reading after a hang is the one waited for.
TEST(TrayPower, ReadingsAloneAreTheServicesSignOfLife) {
    long long now = 0;
    CTrayPower power([&] { return now; });
    power.Take(Int(kItemDisconnected, 0));
    power.Take(Int(kItemMainsFailed, 1));
    for (unsigned readings = 1; readings <= 10; ++readings) {
        now += 1000;
        power.TakeBeat(-1, readings);
        EXPECT_FALSE(power.CheckServiceAnswers()) << readings;
    }
    now += 5000;
    EXPECT_TRUE(power.CheckServiceAnswers());
    EXPECT_EQ(power.ToolTip(), "The monitoring service does not answer");
    now += 60000;
    EXPECT_TRUE(power.TakeBeat(-1, 11));
    EXPECT_TRUE(power.ServiceAnswers());
    EXPECT_STREQ(power.IconName(), kTrayIconOnBattery);
}

TEST(TrayPower, TheIconStaysOnBatteryWhenTheCountdownEnds) {
    CTrayPower power;
    power.Take(Int(kItemDisconnected, 0));
    EXPECT_TRUE(power.Take(Int(kItemMainsFailed, 1)));
    EXPECT_FALSE(power.Take(Int(kItemMainsFailed, 1))) << "nothing changed";
    EXPECT_FALSE(power.Take(Int(kItemUpsFailed, 1))) << "not the tray's";
    power.SetCountdownLeft(60);
    EXPECT_TRUE(power.Alert());
    power.SetCountdownLeft(std::nullopt);  // refused
    EXPECT_FALSE(power.Alert());
    EXPECT_STREQ(power.IconName(), kTrayIconOnBattery);
}

}  // namespace
