// Guards the hidraw backend on this machine's real HID devices (usually
// none): enumeration and the search by ids work, and the sysfs walk from a
// hidraw node to its USB device finds nothing for names that are not hidraw;
// and its report I/O on a socket that keeps report boundaries as a hidraw
// node does: the id byte put back, a wait for reports that is one sleep, a
// write while a read waits, a device that goes away.
#include "ovusbhid/hidapidevice.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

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

namespace {

long Sleeps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

}  // namespace

TEST(HidapiDevice, ReportsGoThroughTheNodeAndAReadSleepsUntilOneComes) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const int bridge = pair[1];
    CHidapiDevice device;
    ASSERT_EQ(device.OpenDescriptor(pair[0], 9), 1);
    EXPECT_EQ(device.OutputReportLength(), 9);

    // Nothing to read: one sleep for the whole time-out, not one per 10 ms.
    BYTE in[16] = {};
    const long before = Sleeps();
    EXPECT_EQ(device.ReadReport(in, sizeof in, 300), 0);
    EXPECT_LT(Sleeps() - before, 5);

    // A write goes out while a read waits, and the answer ends the wait.
    std::thread reader([&] { EXPECT_EQ(device.ReadReport(in, sizeof in, 5000), 9); });
    const BYTE out[9] = {0, 0xA3, 'Q', '1', '\r'};
    EXPECT_EQ(device.WriteReport(out, sizeof out, 2000), 1);
    BYTE got[16] = {};
    ASSERT_EQ(read(bridge, got, sizeof got), 9);
    EXPECT_EQ(std::vector<BYTE>(got, got + 9), std::vector<BYTE>(out, out + 9));
    const BYTE answer[8] = {0x85, '(', '2', '3', '0', '.', 0, 0};
    ASSERT_EQ(write(bridge, answer, sizeof answer), 8);
    reader.join();
    EXPECT_EQ(in[0], 0) << "the id byte of an unnumbered report";
    EXPECT_EQ(std::vector<BYTE>(in + 1, in + 9), std::vector<BYTE>(answer, answer + 8));

    close(bridge);
    // A socket whose far end is gone raises SIGPIPE where a node says ENODEV.
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(device.ReadReport(in, sizeof in, 1000), -1) << "gone";
    EXPECT_EQ(device.WriteReport(out, sizeof out, 2000), -1);
    device.Close();
    EXPECT_EQ(device.OutputReportLength(), 0);
}
