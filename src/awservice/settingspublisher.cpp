// Start-up publication of the settings and the status items.
#include "awservice/settingspublisher.h"

#include <unistd.h>

#include "awservice/configcheck.h"
#include "contracts/items.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"

int PublishSettings(CCrisisManager& manager, const std::string& file) {
    // A file that could not be written (or completed) still gives the
    // defaults it would have held: with zeros no crisis would ever shut down.
    const bool missing = access(file.c_str(), F_OK) != 0;
    COvfDataGroup group;
    for (const SettingRow& table : SettingsTable()) {
        if (table.item == 0) {
            continue;
        }
        SettingRow row = table;
        if (row.defaultText != nullptr &&
            (missing || !OvProfileHasKey(row.section, row.key, file))) {
            row.readDefault = row.defaultText;
        }
        SettingValue value = ReadSetting(row, file);
        COvfData item;
        item.m_nID = row.item;
        switch (row.type) {
            case SettingType::kInt:
                item.Set_int(value.number);
                break;
            case SettingType::kUInt:
                item.Set_UINT(value.UInt());
                break;
            case SettingType::kFloat:
                item.Set_float(value.real);
                break;
            case SettingType::kString:
                item.Set_string(value.text.c_str());
                break;
        }
        group.Add(item);
        if (row.item == kItemCloseType) {
            manager.SetCloseType(value.number);
        }
    }
    // A stored 0 may be the admin's choice, so it stays; but it is said at
    // every start, where the journal shows it.
    const int lowVolt = group.GetIndex(kItemIsLowVolt);
    if (lowVolt >= 0 && group.GetAt(lowVolt).Get_UINT() != 1) {
        WatchLine("AwService.exe", kWatchWarning, "%s", LowBatteryShutdownOffText());
    }
    if (manager.SendMsg(group, 0) == 0) {
        WatchLine("AwService.exe", kWatchWarning,
                  "m_pCrisisManager->SendMsg(hDataGroup);----->Fail!");
        return 0;
    }
    return 1;
}

int PublishNormalStatus(COvLMsg& member) {
    // What the channel holds was read from the UPS by an earlier run and is
    // still held by the members that stayed: a made-up "normal" over it
    // would make the warning engine take a mains failure that goes on for a
    // new one, and warn everybody again.
    COvfDataGroup stored;
    member.GetData(stored);
    COvfDataGroup group;
    for (UINT id : {kItemMainsFailed, kItemBatteryLow, kItemOnBypass, kItemUpsFailed, kItemUpsType,
                    kItemSelfTestRunning, kItemUpsShutdownActive, kItemBeeperOn}) {
        if (stored.GetIndex(id) < 0) {
            group.Add(0, id);
        }
    }
    if (group.GetSize() == 0) {
        return 1;
    }
    return member.SendMsg(group, 0);
}
