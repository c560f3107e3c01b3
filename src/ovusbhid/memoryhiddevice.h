// An in-memory HID device for tests and the demo. It behaves as hidraw does
// towards the link: present devices by path and ids, reports of a fixed
// output length (a write of another length is an error), input reports
// queued by the fixture and read one at a time, a read that waits its
// time-out on the link's clock, an unplugged device whose open handle fails.
// A responder, when set, sees every written report and may queue replies
// (a bridge that tunnels a serial UPS). A device may also carry a report
// descriptor and feature reports (a UPS of the power-device class): a
// feature report is read back as last set, by the fixture or by the link.
// Safe to use from several threads.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "contracts/export.h"
#include "ovusbhid/hiddevice.h"
#include "ovusbhid/usbclock.h"

class AW_EXPORT CMemoryHidDevice : public IHidDevice {
public:
    using Report = std::vector<BYTE>;

    explicit CMemoryHidDevice(IUsbClock& clock, int outputReportLength = 9);

    std::vector<HidDeviceInfo> Enumerate() override;
    int Open(const std::string& path) override;
    void Close() override;
    int OutputReportLength() override;
    int ReadReport(BYTE* buffer, int size, int timeoutMs) override;
    int WriteReport(const BYTE* report, int length, int timeoutMs) override;
    int Reset(const std::string& path) override;
    std::vector<BYTE> ReportDescriptor(const std::string& path) override;
    int GetFeatureReport(BYTE* buffer, int size) override;
    int SetFeatureReport(const BYTE* report, int length) override;

    // Fixture side.
    void Plug(const std::string& path, UINT vendorId, UINT productId);
    // A device with its strings and report descriptor.
    void Plug(const HidDeviceInfo& info, std::vector<BYTE> descriptor);
    void Unplug(const std::string& path);
    // An input report as the device sends it (report id 0 first).
    void QueueInput(const Report& report);
    // An input report as a device that numbers its reports sends it, its
    // report id first (hidraw's layout).
    void QueueDeviceInput(const Report& report);
    // The feature report of that id (byte 0) as the device answers it.
    void SetFeature(const Report& report);
    // Every feature report the link set, in order.
    std::vector<Report> FeatureWrites() const;
    // What the next writes report: 1 taken, 0 time-out, -1 error.
    void SetWriteResult(int result);
    void SetResetResult(int result);
    void SetResponder(std::function<void(const Report&)> responder);
    // Every report the link wrote that the device took.
    std::vector<Report> Written() const;
    // Every write attempt, whatever its result.
    int WriteAttempts() const;
    std::vector<std::string> ResetPaths() const;
    std::vector<std::string> OpenedPaths() const;
    std::string OpenPath() const;

private:
    bool PresentLocked(const std::string& path) const;

    IUsbClock& m_clock;
    const int m_outputLength;
    mutable std::mutex m_mutex;
    std::vector<HidDeviceInfo> m_present;
    std::vector<std::pair<std::string, std::vector<BYTE>>> m_descriptors;
    std::vector<Report> m_features;
    std::vector<Report> m_featureWrites;
    std::string m_open;  // empty: closed
    std::deque<Report> m_input;
    std::vector<Report> m_written;
    int m_attempts = 0;
    int m_writeResult = 1;
    int m_resetResult = 1;
    std::vector<std::string> m_resets;
    std::vector<std::string> m_opened;
    std::function<void(const Report&)> m_responder;
};
