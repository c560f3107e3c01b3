// Guards what the panel shows: the link label for each link and port, the
// full refresh (a snapshot without 568 keeps the connection picture, a
// disconnected one keeps the battery and mains pictures), 568 acted on only
// when it changes, the follow-ups of the link and quit items, and the live
// values with the age of the last status on an injected clock.
#include "statuspanelmodel.h"

#include <gtest/gtest.h>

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
    // A settings item is no status.
    model.OnItem(Int(kItemLink, 3));
    EXPECT_EQ(model.LastStatusText(), "Last status: 3 h ago");
}

}  // namespace
