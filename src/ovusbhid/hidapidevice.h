// The real HID device: hidapi over hidraw, and a USB reset of one device
// through usbfs. hidapi keeps per-device error state that is not safe to
// touch from two threads at once, so every call on the handle is made under
// one lock, and reads wait in short slices so a write waits at most one
// slice for its turn.
#pragma once

#include <mutex>
#include <string>

#include "contracts/export.h"
#include "ovusbhid/hiddevice.h"

struct hid_device_;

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
    // The kernel bounds a HID write itself (a few seconds); hidapi cannot
    // wait less, so timeoutMs is not used and a write that does not finish
    // is reported as an error.
    int WriteReport(const BYTE* report, int length, int timeoutMs) override;
    int Reset(const std::string& path) override;

    // The usbfs node (/dev/bus/usb/BBB/DDD) of the USB device behind a
    // hidraw node, found through sysfs; empty when there is none.
    static std::string UsbNodeOf(const std::string& hidrawPath);

private:
    std::mutex m_mutex;
    hid_device_* m_device = nullptr;
    int m_outputLength = 0;
};
