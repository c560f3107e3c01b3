// The HID calls the USB link needs, as a small interface: the real one is
// hidapi over hidraw (hidapidevice.h), the in-memory one (memoryhiddevice.h)
// stands in for a device in tests and the demo.
//
// Reports are passed as Windows lays them out: byte 0 is the report id (0
// for the serial bridges), the report's bytes follow. One object serves one
// open device at a time; ReadReport, WriteReport and the feature reports may
// run at once on two threads, Open and Close never run beside them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

struct HidDeviceInfo {
    std::string path;
    UINT vendorId = 0;
    UINT productId = 0;
    // The USB device's own strings; empty where it has none.
    std::string manufacturer;
    std::string product;
    std::string serial;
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

    // The report descriptor of the device at path, read without opening it;
    // empty when it cannot be read.
    virtual std::vector<BYTE> ReportDescriptor(const std::string& path) {
        (void)path;
        return {};
    }
    // Reads a feature report of the open device into buffer, whose byte 0
    // holds the report id asked for (0 when the device numbers none): the
    // length received, that byte included, or -1 when there is no device or
    // it refused.
    virtual int GetFeatureReport(BYTE* buffer, int size) {
        (void)buffer;
        (void)size;
        return -1;
    }
    // Sends a feature report (report id first): 1, or -1 as above.
    virtual int SetFeatureReport(const BYTE* report, int length) {
        (void)report;
        (void)length;
        return -1;
    }
    // One input report as the device sends it: the report id first when it
    // numbers its reports, else the data alone. As ReadReport otherwise.
    int ReadDeviceReport(BYTE* buffer, int size, int timeoutMs) {
        std::vector<BYTE> report(static_cast<std::size_t>(size > 0 ? size : 0) + 1);
        const int n = ReadReport(report.data(), static_cast<int>(report.size()), timeoutMs);
        if (n <= 1) {
            return n <= 0 ? n : 0;
        }
        std::copy(report.begin() + 1, report.begin() + n, buffer);
        return n - 1;
    }
};
