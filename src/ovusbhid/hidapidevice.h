// The real HID device: hidapi finds the hidraw nodes; reports are read and
// written on the node itself, as hidapi's hidraw backend does, and a USB
// reset of one device goes through usbfs. hidapi keeps per-device error
// state that two threads must not touch at once, which forced reads and
// writes under one lock and reads into 10 ms slices (a hundred wake-ups a
// second with nothing to read); on the node a read sleeps until a report
// comes or its time-out, and a write never waits for it.
#pragma once

#include <mutex>
#include <string>

#include "contracts/export.h"
#include "ovusbhid/hiddevice.h"

class AW_EXPORT CHidapiDevice : public IHidDevice {
public:
    CHidapiDevice();
    ~CHidapiDevice() override;
    CHidapiDevice(const CHidapiDevice&) = delete;
    CHidapiDevice& operator=(const CHidapiDevice&) = delete;

    std::vector<HidDeviceInfo> Enumerate() override;
    int Open(const std::string& path) override;
    void Close() override;
    int OutputReportLength() override;
    int ReadReport(BYTE* buffer, int size, int timeoutMs) override;
    // The kernel bounds a HID write itself (a few seconds) and cannot be
    // asked to wait less, so timeoutMs is not used and a write that does not
    // finish is reported as an error.
    int WriteReport(const BYTE* report, int length, int timeoutMs) override;
    int Reset(const std::string& path) override;
    // From sysfs: /sys/class/hidraw/<node>/device/report_descriptor.
    std::vector<BYTE> ReportDescriptor(const std::string& path) override;
    int GetFeatureReport(BYTE* buffer, int size) override;
    int SetFeatureReport(const BYTE* report, int length) override;

    // The usbfs node (/dev/bus/usb/BBB/DDD) of the USB device behind a
    // hidraw node, found through sysfs; empty when there is none.
    static std::string UsbNodeOf(const std::string& hidrawPath);

    // Takes an open descriptor that keeps report boundaries as a hidraw node
    // does (tests: a sequenced-packet socket), with the given output report
    // length; owned from then on. 1, or 0 for a negative descriptor.
    int OpenDescriptor(int fd, int outputReportLength);

private:
    void CloseLocked();

    // Guards opening and closing; reads and writes only take the descriptor.
    std::mutex m_mutex;
    int m_fd = -1;
    int m_outputLength = 0;
};
