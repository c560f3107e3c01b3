// CUsbUpsLink: a Megatec byte line tunnelled through a USB HID serial bridge
// (COvUsbHidComm). Open tries the bridges of a table of common vendor and
// product ids, in order, and keeps the first present one.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "contracts/export.h"
#include "gwcomm/upsbytelink.h"
#include "ovusbhid/hiddevice.h"
#include "ovusbhid/ovusbhidcomm.h"

struct UsbBridgeId {
    UINT vendorId;
    UINT productId;
};

// The HID serial bridges found in Megatec-protocol UPSes.
AW_EXPORT std::span<const UsbBridgeId> MegatecUsbBridges();

class AW_EXPORT CUsbUpsLink : public IUpsByteLink {
public:
    // Over hidapi.
    CUsbUpsLink();
    // Over the given device (tests, the demo).
    explicit CUsbUpsLink(std::unique_ptr<IHidDevice> device);
    ~CUsbUpsLink() override;

    // 1 when a bridge of the table is present and answers the baud setting;
    // 0 when none is (never "in use": HID devices are shared).
    int Open(int baud);

    int Send(const std::string& bytes) override;
    int ReadLine(std::string& line, std::size_t maxLength, int timeoutMs) override;
    void Drain() override;
    std::string Describe() const override;

private:
    std::unique_ptr<COvUsbHidComm> m_pUsb;
    std::string m_name = "USB";
};
