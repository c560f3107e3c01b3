// The HID calls the USB link needs, as a small interface: the real one is
// hidapi over hidraw (hidapidevice.h), the in-memory one (memoryhiddevice.h)
// stands in for a device in tests and the demo.
//
// Reports are passed as Windows lays them out: byte 0 is the report id (0
// for these devices), the report's bytes follow. One object serves one open
// device at a time; ReadReport and WriteReport may run at once on two
// threads, Open and Close never run beside them.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

struct HidDeviceInfo {
    std::string path;
    UINT vendorId = 0;
    UINT productId = 0;
};

class AW_EXPORT IHidDevice {
public:
    virtual ~IHidDevice() = default;
    // The HID devices present now.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // Opens the device at path (closing any open one): 1, or 0 on failure.
    virtual int Open(const std::string& path) = 0;
    virtual void Close() = 0;
    // Length of an output report, report id byte included (0 when closed).
    virtual int OutputReportLength() = 0;
    // Reads one input report into buffer (report id first): its length, 0
    // when none came within timeoutMs, -1 when no device is open or it is
    // gone.
    virtual int ReadReport(BYTE* buffer, int size, int timeoutMs) = 0;
    // Writes one output report of length bytes (report id first): 1 when the
    // device took it, 0 when it did not within timeoutMs, -1 on an error.
    virtual int WriteReport(const BYTE* report, int length, int timeoutMs) = 0;
    // Resets the USB device behind path, and nothing else: 1, or 0.
    virtual int Reset(const std::string& path) = 0;
};
