// UpsLinkSettings: the settings the UPS module works from, taken from the
// values stored on the channel (a missing item reads as the settings
// table's default), plus the UPS type, which no item carries and which is
// read from the settings file: CONFIG "upstype", 0 (default) a UPS that
// speaks the Megatec protocol, 1 a contact-signal UPS.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "gwcomm/signaldriver.h"

// Port codes of item 1026. USB finds a Megatec serial bridge, else a UPS of
// the USB power-device class; USB HID only the latter.
inline constexpr int kPortAutomatic = 300;
inline constexpr int kPortUsb = 301;
inline constexpr int kPortUsbHid = 302;
// Link kinds of item 1025.
inline constexpr int kLinkUsb = 1;
inline constexpr int kLinkRemote = 2;
inline constexpr int kLinkLocal = 3;
// Item 771's code for the USB port.
inline constexpr int kLinkTestUsb = 5;

struct UpsLinkSettings {
    int link = kLinkUsb;
    int portCode = 6;  // 300 automatic, 301 USB, 302 USB HID, n COMn
    int baud = 2400;
    int usbEnabled = 1;
    std::string ip;
    int netPort = 8259;
    std::string netVer;    // password for a remote UPS
    int isNetControl = 0;  // serve this UPS to others
    std::string loadVer;   // code that others must give
    float batVoltMax = 0;
    SignalPolarity polarity;
    // Seconds between polls; 0 polls continuously: the next request as
    // soon as the reply to the last is in.
    int scanSeconds = 2;
    int commStopDegree = 2;  // at least 1
    int upsType = 0;         // 1 contact signals
    // Served by the network server (and set through it): the UPS turn-off
    // delay, s, and the capacity threshold of the low-capacity crisis, %.
    int closeUpsSeconds = 2;
    int lowCapacityPercent = 0;

    // The port in use for a local link: 301 for link kind 1, else portCode.
    int LocalPort() const { return link == kLinkUsb ? kPortUsb : portCode; }
};

AW_EXPORT UpsLinkSettings ReadLinkSettings(const COvfDataGroup& stored);
// Where the UPS is, for the admin: "COM9 (/dev/ttyUSB0)", "USB", "the
// serial ports and USB", "the server 192.0.2.7:8259".
AW_EXPORT std::string UpsLinkText(const UpsLinkSettings& settings);
// Only the polarity items (1034-1036).
AW_EXPORT SignalPolarity ReadPolarity(const COvfDataGroup& stored);
