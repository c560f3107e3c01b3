// Reading the link settings from the stored items.
#include "gwcomm/upslinksettings.h"

#include <algorithm>
#include <cstdlib>

#include "contracts/items.h"
#include "ovapi/settingstable.h"
#include "ovcomm/serialports.h"

namespace {

const char* DefaultText(UINT id) {
    const SettingRow* row = FindSetting(id);
    return row != nullptr && row->defaultText != nullptr ? row->defaultText : "";
}

int Int(const COvfDataGroup& stored, UINT id) {
    if (stored.GetIndex(id) >= 0) {
        return stored[id].Get_int();
    }
    return std::atoi(DefaultText(id));
}

std::string Text(const COvfDataGroup& stored, UINT id) {
    if (stored.GetIndex(id) >= 0) {
        return stored[id].Get_string();
    }
    return DefaultText(id);
}

}  // namespace

SignalPolarity ReadPolarity(const COvfDataGroup& stored) {
    SignalPolarity p;
    p.mains = static_cast<UINT>(Int(stored, kItemVolPolarity));
    p.battery = static_cast<UINT>(Int(stored, kItemBatPolarity));
    p.shutdown = static_cast<UINT>(Int(stored, kItemPowerPolarity));
    return p;
}

UpsLinkSettings ReadLinkSettings(const COvfDataGroup& stored) {
    UpsLinkSettings s;
    s.link = Int(stored, kItemLink);
    s.portCode = Int(stored, kItemComm);
    if (s.portCode < 1) {
        s.portCode = Int(stored, kItemCom);
    }
    s.baud = Int(stored, kItemBaud);
    if (s.baud <= 0) {
        s.baud = 2400;
    }
    s.usbEnabled = Int(stored, kItemUsb);
    s.ip = Text(stored, kItemIp);
    s.netPort = Int(stored, kItemNetPort);
    s.netVer = Text(stored, kItemNetVer);
    s.isNetControl = Int(stored, kItemIsNetControl);
    s.loadVer = Text(stored, kItemLoadVer);
    s.batVoltMax = stored.GetIndex(kItemBatVoltMax) >= 0 ? stored[kItemBatVoltMax].Get_float() : 0;
    s.polarity = ReadPolarity(stored);
    // Negative (a huge unsigned value) is no interval: the shortest pause.
    const int scan = Int(stored, kItemScanTime);
    s.scanSeconds = scan < 0 ? 1 : scan;
    s.commStopDegree = std::max(1, Int(stored, kItemCommStopDegree));
    s.closeUpsSeconds = Int(stored, kItemIsCloseUpsTime);
    s.lowCapacityPercent = Int(stored, kItemIsBatTempPer);
    const std::string file = SettingsFilePath();
    s.upsType = file.empty() ? 0 : ReadSetting(*FindSetting(SettingKey::kUpsType), file).number;
    return s;
}

std::string UpsLinkText(const UpsLinkSettings& s) {
    if (s.link == kLinkRemote) {
        return "the server " + s.ip + ":" + std::to_string(s.netPort);
    }
    const int port = s.LocalPort();
    if (port == kPortUsb) {
        return "USB";
    }
    if (port == kPortUsbHid) {
        return "USB (HID power device)";
    }
    if (port == kPortAutomatic) {
        return "the serial ports and USB";
    }
    return "COM" + std::to_string(port) + " (" + SerialPortDevice(port) + ")";
}
