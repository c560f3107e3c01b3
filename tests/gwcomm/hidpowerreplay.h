// Plays a captured USB power-device UPS through the memory HID device: the
// capture's descriptor and feature reports on a node of its own, beside a
// keyboard that the driver must pass over, and its input reports sent as
// the UPS would send them. A report sent also becomes the answer to the
// feature report of its id, as a real UPS's state is one. Device() hands out
// any number of device objects over the one replayed device (the module
// asks for a new one each time it opens a link).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hidpowercaptures.h"
#include "ovusbhid/memoryhiddevice.h"
#include "ovusbhid/steadyusbclock.h"

namespace hidcaptures {

// The boot keyboard of the HID standard's appendix.
inline constexpr const char* kKeyboardDescriptor =
    "05010906a101050719e029e71500250175019508810295017508810195057501050819012905910295017503"
    "910195067508150025650507190029658100c0";

class CSharedHidDevice : public IHidDevice {
public:
    explicit CSharedHidDevice(std::shared_ptr<CMemoryHidDevice> device)
        : m_device(std::move(device)) {}
    std::vector<HidDeviceInfo> Enumerate() override { return m_device->Enumerate(); }
    int Open(const std::string& path) override { return m_device->Open(path); }
    void Close() override { m_device->Close(); }
    int OutputReportLength() override { return m_device->OutputReportLength(); }
    int ReadReport(BYTE* buffer, int size, int timeoutMs) override {
        return m_device->ReadReport(buffer, size, timeoutMs);
    }
    int WriteReport(const BYTE* report, int length, int timeoutMs) override {
        return m_device->WriteReport(report, length, timeoutMs);
    }
    int Reset(const std::string& path) override { return m_device->Reset(path); }
    std::vector<BYTE> ReportDescriptor(const std::string& path) override {
        return m_device->ReportDescriptor(path);
    }
    int GetFeatureReport(BYTE* buffer, int size) override {
        return m_device->GetFeatureReport(buffer, size);
    }
    int SetFeatureReport(const BYTE* report, int length) override {
        return m_device->SetFeatureReport(report, length);
    }

private:
    std::shared_ptr<CMemoryHidDevice> m_device;
};

class CHidPowerReplay {
public:
    static constexpr const char* kPath = "/dev/hidraw4";

    explicit CHidPowerReplay(const Capture& capture, const std::string& product = "")
        : m_capture(capture),
          m_product(product.empty() ? capture.product : product),
          m_device(std::make_shared<CMemoryHidDevice>(m_clock)) {
        m_device->Plug({"/dev/hidraw0", 0x046d, 0xc31c, "Logitech", "USB Keyboard", ""},
                       Bytes(kKeyboardDescriptor));
        Plug();
        for (const char* feature : capture.features) {
            m_device->SetFeature(Bytes(feature));
        }
    }

    std::unique_ptr<IHidDevice> Device() { return std::make_unique<CSharedHidDevice>(m_device); }
    CMemoryHidDevice& Memory() { return *m_device; }

    // An input report from the UPS, which its feature report of that id
    // then answers too.
    void Send(const std::string& hex) {
        const std::vector<BYTE> report = Bytes(hex);
        m_device->QueueDeviceInput(report);
        m_device->SetFeature(report);
    }
    void Unplug() { m_device->Unplug(kPath); }
    void Plug() {
        m_device->Plug({kPath, m_capture.vendorId, m_capture.productId, m_capture.manufacturer,
                        m_product, m_capture.serial},
                       Bytes(m_capture.descriptor));
    }

private:
    const Capture& m_capture;
    std::string m_product;
    CSteadyUsbClock m_clock;
    std::shared_ptr<CMemoryHidDevice> m_device;
};

}  // namespace hidcaptures
