// Guards the hidapi backend on this machine's real HID devices (usually
// none): enumeration and the search by ids work, and the sysfs walk from a
// hidraw node to its USB device finds nothing for names that are not hidraw.
#include "ovusbhid/hidapidevice.h"

#include <gtest/gtest.h>

#include "ovusbhid/ovusbhidcomm.h"

TEST(HidapiDevice, EnumeratesAndFindsNoDeviceThatIsNotThere) {
    CHidapiDevice device;
    for (const HidDeviceInfo& info : device.Enumerate()) {
        EXPECT_FALSE(info.path.empty());
    }
    // Vendor 0 / product 0 is no device's id.
    COvUsbHidComm link;
    EXPECT_EQ(link.InitUsb(0, 0, 2400), 0);
    EXPECT_EQ(link.IsConnected(), 0);
    EXPECT_EQ(device.OutputReportLength(), 0);
    BYTE buffer[16];
    EXPECT_EQ(device.ReadReport(buffer, sizeof buffer, 10), -1);
    for (const char* notHid : {"/dev/null", "/dev/hidraw999", "/dev/hidraw/../null", ""}) {
        EXPECT_EQ(device.Open(notHid), 0) << notHid;
    }
}

TEST(HidapiDevice, ResetTouchesOnlyAHidrawNodesOwnUsbDevice) {
    EXPECT_EQ(CHidapiDevice::UsbNodeOf("/dev/ttyS0"), "");
    EXPECT_EQ(CHidapiDevice::UsbNodeOf("/dev/hidraw999"), "");
    CHidapiDevice device;
    EXPECT_EQ(device.Reset("/dev/hidraw999"), 0);
    EXPECT_EQ(device.Reset("/dev/sda"), 0);
}
