// CUsbUpsLink: a Megatec byte line tunnelled through a USB HID serial bridge
// (COvUsbHidComm). Open tries the bridges of a table of common vendor and
// product ids, in order, and keeps the first present one. The bridge's
// daemon hands the serial bytes it gathers straight to a line buffer, so the
// driver sleeps until a reply is delivered instead of polling the ring.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "contracts/export.h"
#include "gwcomm/megateclinebuffer.h"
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
    // The bridge, its tunnelled serial bytes going to the line buffer.
    class CLineBridge : public COvUsbHidComm {
    public:
        CLineBridge(CMegatecLineBuffer& lines, std::unique_ptr<IHidDevice> device);
        ~CLineBridge() override { StopDaemon(); }

    private:
        void onUartDataReady(BYTE* data, DWORD length) override;

        CMegatecLineBuffer& m_lines;
    };

    // Before the bridge: its daemon writes here until it is stopped.
    CMegatecLineBuffer m_lines;
    std::unique_ptr<CLineBridge> m_pUsb;
    std::string m_name = "USB";
};
