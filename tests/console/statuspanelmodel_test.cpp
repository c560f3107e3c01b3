// Guards what the panel shows: the link label for each link and port, the
// full refresh (a snapshot without 568 keeps the connection picture, a
// disconnected one keeps the battery and mains pictures), 568 acted on only
// when it changes, the follow-ups of the link and quit items, the live
// values with the age of the last status (the last reading) on an injected
// clock, the UPS's conditions line with a pending turn-off's time, and a
// service that is not running, or that hangs (its heartbeat still), shown
// as the reason for a disconnection.
#include "statuspanelmodel.h"

#include <gtest/gtest.h>

#include <vector>

#include "contracts/items.h"
#include "gwconfig/settingssnapshot.h"

namespace {

using P = CStatusPanelModel::Picture;
using F = CStatusPanelModel::Follow;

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

CSettingsSnapshot Snapshot(std::initializer_list<COvfData> items) {
    COvfDataGroup group;
    for (const COvfData& item : items) {
        group.Add(item);
    }
    return CSettingsSnapshot(group);
}

TEST(StatusPanelLink, LabelForEachLinkAndPort) {
    struct {
        int link;
        int port;
        const char* address;
        const char* text;
    } cases[] = {
        {1, 300, "", "Local:Auto"},
        {3, 300, "", "Local:Auto"},
        {1, 301, "", "Local:USB"},
        {3, 3, "", "Local:COM3"},
        {2, 3, "192.168.0.5", "Remote:192.168.0.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CStatusPanelModel::LinkText(c.link, c.port, c.address), c.text);
    }
    // Absent items read as link 3, port 300, 127.0.0.1.
    CStatusPanelModel model;
    model.FullRefresh(Snapshot({}));
    EXPECT_EQ(model.LinkLabel(), "Local:Auto");
    model.FullRefresh(Snapshot({Int(kItemLink, 2)}));
    EXPECT_EQ(model.LinkLabel(), "Remote:127.0.0.1");
}

TEST(StatusPanelRefresh, ASnapshotWithoutTheConnectionKeepsItsPicture) {
    CStatusPanelModel model;
    model.StartUp();
    model.FullRefresh(Snapshot({Int(kItemDisconnected, 1)}));
    EXPECT_EQ(model.File(P::kConnection), kPictureDisconnected);
    model.FullRefresh(Snapshot({Int(kItemBatteryLow, 1), Int(kItemMainsFailed, 1)}));
    EXPECT_EQ(model.File(P::kConnection), kPictureDisconnected);
    EXPECT_EQ(model.File(P::kBattery), kPictureBatteryLow);
    EXPECT_EQ(model.File(P::kMains), kPictureMainsFailed);
}

TEST(StatusPanelRefresh, ADisconnectedUpsLeavesBatteryAndMainsAsTheyWere) {
    CStatusPanelModel model;
    model.StartUp();
    EXPECT_TRUE(model.FullRefresh(
        Snapshot({Int(kItemDisconnected, 1), Int(kItemBatteryLow, 1), Int(kItemMainsFailed, 1)})));
    EXPECT_EQ(model.File(P::kConnection), kPictureDisconnected);
    EXPECT_EQ(model.File(P::kBattery), kPictureBatteryNormal);
    EXPECT_EQ(model.File(P::kMains), kPictureMainsNormal);
    // Connected, the same snapshot sets all three.
    EXPECT_TRUE(model.FullRefresh(
        Snapshot({Int(kItemDisconnected, 0), Int(kItemBatteryLow, 1), Int(kItemMainsFailed, 1)})));
    EXPECT_EQ(model.File(P::kConnection), kPictureConnected);
    EXPECT_EQ(model.File(P::kBattery), kPictureBatteryLow);
    EXPECT_EQ(model.File(P::kMains), kPictureMainsFailed);
}

TEST(StatusPanelItems, TheConnectionIsActedOnOnlyWhenItChanges) {
    CStatusPanelModel model;
    model.StartUp();
    const int before = model.Switches(P::kConnection);
    EXPECT_EQ(model.OnItem(Int(kItemDisconnected, 1)), F::kRedraw);
    EXPECT_EQ(model.OnItem(Int(kItemDisconnected, 1)), F::kNothing);
    EXPECT_EQ(model.Switches(P::kConnection), before + 1);
    EXPECT_EQ(model.CachedConnection(), 1);
    EXPECT_EQ(model.OnItem(Int(kItemDisconnected, 7)), F::kNothing);
    EXPECT_EQ(model.OnItem(Int(kItemDisconnected, 0)), F::kFullRefresh);
    EXPECT_EQ(model.File(P::kConnection), kPictureConnected);
    EXPECT_EQ(model.CachedConnection(), 0);
}

TEST(StatusPanelItems, PicturesAndFollowUpsOfEachItem) {
    CStatusPanelModel model;
    model.StartUp();
    EXPECT_EQ(model.OnItem(Int(kItemMainsFailed, 1)), F::kNothing);
    EXPECT_EQ(model.File(P::kMains), kPictureMainsFailed);
    model.OnItem(Int(kItemMainsFailed, 5));  // anything but 1 is normal
    EXPECT_EQ(model.File(P::kMains), kPictureMainsNormal);
    model.OnItem(Int(kItemBatteryLow, 1));
    EXPECT_EQ(model.File(P::kBattery), kPictureBatteryLow);
    EXPECT_EQ(model.OnItem(Int(kItemLink, 2)), F::kRefreshLater);
    EXPECT_EQ(model.OnItem(Int(kItemComm, 3)), F::kRefreshLater);
    EXPECT_EQ(model.OnItem(Int(kItemCmdQuit, 1)), F::kQuit);
    EXPECT_EQ(model.OnItem(Int(kItemHelpChosen, 1)), F::kOpenManual);
    EXPECT_EQ(model.OnItem(Int(kItemEventWarned, 1058)), F::kNothing);
}

TEST(StatusPanelValues, LiveValuesAndTheAgeOfTheLastStatus) {
    long long now = 1000;
    CStatusPanelModel model([&] { return now; });
    model.FullRefresh(Snapshot({Float(kItemInputVoltage, 229.46f), Float(kItemOutputLoad, 23.4f)}));
    EXPECT_EQ(model.InputText(), "229.5 V");
    EXPECT_EQ(model.LoadText(), "23 %");
    EXPECT_EQ(model.OutputText(), "--");
    EXPECT_EQ(model.LastStatusText(), "Last status: none yet");
    model.OnItem(Float(kItemOutputVoltage, 230));
    model.OnItem(Float(kItemBatteryCapacity, 88));
    model.OnItem(Int(kItemBatteryVoltage, 27));
    model.OnItem(Float(kItemInternalTemperature, 31.26f));
    EXPECT_EQ(model.OutputText(), "230.0 V");
    EXPECT_EQ(model.BatteryText(), "88 %");
    EXPECT_EQ(model.BatteryVoltageText(), "27 V");
    EXPECT_EQ(model.TemperatureText(),
              "31.3 \xC2\xB0"
              "C");
    EXPECT_EQ(model.LastStatusText(), "Last status: 0 s ago");
    now += 42'000;
    EXPECT_EQ(model.LastStatusText(), "Last status: 42 s ago");
    now += 10 * 60'000;
    EXPECT_EQ(model.LastStatusText(), "Last status: 10 min ago");
    now += 3 * 3'600'000;
    EXPECT_EQ(model.LastStatusText(), "Last status: 3 h ago");
    // A settings item is no status; a reading that changed nothing is.
    model.OnItem(Int(kItemLink, 3));
    EXPECT_EQ(model.LastStatusText(), "Last status: 3 h ago");
    model.OnItem(Int(kItemReadings, 7));
    EXPECT_EQ(model.LastStatusText(), "Last status: 0 s ago");
}

TEST(StatusPanelConditions, TheLineSaysWhatTheUpsReports) {
    const int now = 20 * 3600 + 2 * 60 + 41;  // 20:02:41
    struct {
        std::vector<COvfData> items;
        const char* line;
    } cases[] = {
        {{}, ""},
        {{Int(kItemOverloaded, 1), Int(kItemOnBypass, 1)}, "Overload \xC2\xB7 On bypass"},
        {{Int(kItemBoosting, 1)}, "Boost: raising low mains"},
        {{Int(kItemBucking, 1), Int(kItemUpsFailed, 1)},
         "Trim: lowering high mains \xC2\xB7 UPS fault"},
        // A turn-off told to the UPS, with the time it comes.
        {{Int(kItemTurnOffAt, now + 45)}, "UPS turns off at 20:03:26"},
        {{Int(kItemUpsShutdownActive, 1), Int(kItemTurnOffAt, now + 45), Int(kItemOverloaded, 1)},
         "UPS turns off at 20:03:26 \xC2\xB7 Overload"},
        // After midnight.
        {{Int(kItemTurnOffAt, 30)}, "UPS turns off at 00:00:30"},
        // Its time gone by: pending while the UPS says so, else nothing.
        {{Int(kItemUpsShutdownActive, 1), Int(kItemTurnOffAt, now - 60)}, "UPS turn-off pending"},
        {{Int(kItemTurnOffAt, now - 60)}, ""},
        {{Int(kItemUpsShutdownActive, 1), Int(kItemTurnOffAt, -1)}, "UPS turn-off pending"},
        {{Int(kItemUpsShutdownActive, 1), Int(kItemOutputOff, 1)}, "UPS output off"},
        {{Int(kItemBatteryNeedsReplacement, 1), Int(kItemOnBypass, 1)},
         "On bypass \xC2\xB7 Battery needs replacement"},
        {{Int(kItemBatteryNeedsReplacement, 0)}, ""},
    };
    for (const auto& c : cases) {
        CStatusPanelModel model([] { return 0LL; }, [&] { return now; });
        model.StartUp();
        for (const COvfData& item : c.items) {
            model.OnItem(item);
        }
        EXPECT_EQ(model.ConditionsText(), c.line);
        EXPECT_FALSE(model.ConditionsAreReason());
    }
}

TEST(StatusPanelConditions, AServiceThatIsNotRunningIsTheReasonForADisconnection) {
    CStatusPanelModel model;
    model.StartUp();
    model.OnItem(Int(kItemDisconnected, 0));
    model.OnItem(Int(kItemOverloaded, 1));
    EXPECT_EQ(model.SetServiceRunning(false), F::kRedraw);
    EXPECT_EQ(model.SetServiceRunning(false), F::kNothing);
    EXPECT_EQ(model.File(P::kConnection), kPictureDisconnected);
    EXPECT_EQ(model.ConditionsText(), "The monitoring service is not running");
    EXPECT_TRUE(model.ConditionsAreReason());
    // What the channel still holds is the dead service's last state: it
    // does not make the panel connected again, not even once a service
    // runs, until that service says how the UPS is.
    const CSettingsSnapshot stale = Snapshot({Int(kItemDisconnected, 0), Int(kItemOverloaded, 1)});
    model.FullRefresh(stale);
    EXPECT_EQ(model.File(P::kConnection), kPictureDisconnected);
    EXPECT_EQ(model.SetServiceRunning(true), F::kFullRefresh);
    model.FullRefresh(stale);
    EXPECT_EQ(model.File(P::kConnection), kPictureDisconnected);
    EXPECT_EQ(model.ConditionsText(), "Waiting for the monitoring service to read the UPS");
    EXPECT_TRUE(model.ConditionsAreReason());
    EXPECT_EQ(model.OnItem(Int(kItemOverloaded, 0)), F::kNothing);
    EXPECT_EQ(model.OnItem(Int(kItemDisconnected, 0)), F::kFullRefresh);
    EXPECT_EQ(model.File(P::kConnection), kPictureConnected);
    EXPECT_EQ(model.ConditionsText(), "");
    model.OnItem(Int(kItemOverloaded, 1));
    EXPECT_EQ(model.ConditionsText(), "Overload");
    // A UPS that does not answer is its own reason.
    model.OnItem(Int(kItemDisconnected, 1));
    EXPECT_EQ(model.ConditionsText(), "The UPS does not answer");

    // A service whose first word comes before its marker is seen held:
    // the refresh that follows finds it in the channel.
    model.SetServiceRunning(false);
    EXPECT_EQ(model.OnItem(Int(kItemDisconnected, 0)), F::kNothing);
    EXPECT_EQ(model.File(P::kConnection), kPictureDisconnected);
    EXPECT_EQ(model.SetServiceRunning(true), F::kFullRefresh);
    model.FullRefresh(Snapshot({Int(kItemDisconnected, 0)}));
    EXPECT_EQ(model.File(P::kConnection), kPictureConnected);
}

// A service that holds its marker but no longer beats hangs: after 5 s of
// silence the panel is disconnected with that reason (a beat read from the
// channel's store does not count); when it beats again the panel waits for
// its next reading, as after a start, unless the UPS did not answer it
// before the hang.
TEST(StatusPanelConditions, AServiceThatStopsBeatingDoesNotAnswerUntilItBeatsAndReadsAgain) {
    long long now = 0;
    CStatusPanelModel model([&] { return now; });
    model.StartUp();
    const CSettingsSnapshot stored =
        Snapshot({Int(kItemDisconnected, 0), Int(kItemServiceBeat, 7)});
    model.FullRefresh(stored);
    ASSERT_EQ(model.File(P::kConnection), kPictureConnected);
    for (int beat = 1; beat <= 8; ++beat) {
        now += 1000;
        model.OnItem(Int(kItemServiceBeat, beat));
        EXPECT_EQ(model.CheckServiceAnswers(), F::kNothing) << beat;
    }
    now += 4999;
    model.FullRefresh(stored);
    EXPECT_EQ(model.CheckServiceAnswers(), F::kNothing);
    EXPECT_EQ(model.OnItem(Int(kItemServiceBeat, 8)), F::kNothing);  // the same count
    now += 1;
    EXPECT_EQ(model.CheckServiceAnswers(), F::kRedraw);
    EXPECT_EQ(model.File(P::kConnection), kPictureDisconnected);
    EXPECT_EQ(model.ConditionsText(), "The monitoring service does not answer");
    EXPECT_TRUE(model.ConditionsAreReason());
    EXPECT_TRUE(model.ServiceRunning());  // no start question: its marker is held
    EXPECT_EQ(model.CheckServiceAnswers(), F::kNothing);
    // What the channel holds does not make it connected.
    model.FullRefresh(stored);
    EXPECT_EQ(model.OnItem(Int(kItemDisconnected, 0)), F::kNothing);
    EXPECT_EQ(model.File(P::kConnection), kPictureDisconnected);

    // Beats again: waiting for the next reading, then connected.
    now += 60000;
    EXPECT_EQ(model.OnItem(Int(kItemServiceBeat, 9)), F::kFullRefresh);
    model.FullRefresh(stored);
    EXPECT_EQ(model.File(P::kConnection), kPictureDisconnected);
    EXPECT_EQ(model.ConditionsText(), "Waiting for the monitoring service to read the UPS");
    EXPECT_EQ(model.OnItem(Int(kItemReadings, 40)), F::kFullRefresh);
    model.FullRefresh(stored);
    EXPECT_EQ(model.File(P::kConnection), kPictureConnected);
    EXPECT_EQ(model.ConditionsText(), "");
    EXPECT_EQ(model.OnItem(Int(kItemReadings, 41)), F::kNothing);

    // A UPS that did not answer before the hang is still said not to.
    model.OnItem(Int(kItemDisconnected, 1));
    now += 5000;
    EXPECT_EQ(model.CheckServiceAnswers(), F::kRedraw);
    EXPECT_EQ(model.OnItem(Int(kItemServiceBeat, 10)), F::kFullRefresh);
    model.FullRefresh(Snapshot({Int(kItemDisconnected, 1)}));
    EXPECT_EQ(model.ConditionsText(), "The UPS does not answer");
    EXPECT_EQ(model.OnItem(Int(kItemDisconnected, 0)), F::kFullRefresh);

    // A service that stops is not running, whatever its beats said; one
    // seen starting has 5 s for its first beat.
    EXPECT_EQ(model.SetServiceRunning(false), F::kRedraw);
    now += 10000;
    EXPECT_EQ(model.CheckServiceAnswers(), F::kNothing);
    EXPECT_EQ(model.ConditionsText(), "The monitoring service is not running");
    EXPECT_EQ(model.SetServiceRunning(true), F::kFullRefresh);
    now += 4999;
    EXPECT_EQ(model.CheckServiceAnswers(), F::kNothing);
    now += 1;
    EXPECT_EQ(model.CheckServiceAnswers(), F::kRedraw);
}

// The service beats only while its UPS module tells no reading: readings
// alone keep it answering, and the first reading after a hang answers and
// says the UPS answers too.
TEST(StatusPanelConditions, ReadingsAloneAreTheServicesSignOfLife) {
    long long now = 0;
    CStatusPanelModel model([&] { return now; });
    model.StartUp();
    model.FullRefresh(Snapshot({Int(kItemDisconnected, 0)}));
    model.OnItem(Int(kItemReadings, 1));
    for (int reading = 2; reading <= 10; ++reading) {
        now += 1000;
        model.OnItem(Int(kItemReadings, reading));
        EXPECT_EQ(model.CheckServiceAnswers(), F::kNothing) << reading;
    }
    now += 5000;
    EXPECT_EQ(model.CheckServiceAnswers(), F::kRedraw);
    EXPECT_EQ(model.ConditionsText(), "The monitoring service does not answer");
    now += 60000;
    EXPECT_EQ(model.OnItem(Int(kItemReadings, 11)), F::kFullRefresh);
    model.FullRefresh(Snapshot({Int(kItemDisconnected, 0)}));
    EXPECT_EQ(model.File(P::kConnection), kPictureConnected);
    EXPECT_EQ(model.ConditionsText(), "");
}

}  // namespace
