// The link description of recorded events.
#include "gwwarn/linkdescription.h"

#include "contracts/items.h"
#include "contracts/ovfdatagroup.h"

namespace {

constexpr int kLinkUsb = 1;
constexpr int kLinkRemote = 2;
constexpr int kLinkSerial = 3;
constexpr int kPortAuto = 300;
constexpr int kPortUsb = 301;
constexpr int kPortUsbHid = 302;

std::string LocalLink(int port) {
    if (port == kPortAuto) {
        return "Auto";
    }
    if (port == kPortUsb) {
        return "USB";
    }
    if (port == kPortUsbHid) {
        return "USB HID";
    }
    return "COM" + std::to_string(port);
}

}  // namespace

std::string StartLinkDescription(int kind, int port, const std::string& address) {
    switch (kind) {
        case kLinkUsb:
        case kLinkSerial:
            return LocalLink(port);
        default:
            return address;
    }
}

std::optional<std::string> ChangedLinkDescription(int kind, int port, const std::string& address) {
    switch (kind) {
        case kLinkUsb:
        case kLinkSerial:
            return LocalLink(port);
        case kLinkRemote:
            return address;
        default:
            return std::nullopt;
    }
}

LinkItems LinkItems::From(const COvfDataGroup& stored) {
    LinkItems items;
    if (int at = stored.GetIndex(kItemLink); at >= 0) {
        items.kind = stored.GetAt(at).Get_int();
    }
    if (int at = stored.GetIndex(kItemComm); at >= 0) {
        items.port = stored.GetAt(at).Get_int();
    }
    if (int at = stored.GetIndex(kItemIp); at >= 0) {
        items.address = stored.GetAt(at).Get_string();
    }
    return items;
}
