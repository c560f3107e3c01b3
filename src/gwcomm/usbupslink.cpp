// A Megatec byte line over the USB HID link.
#include "gwcomm/usbupslink.h"

#include <cstdio>

#include "ovusbhid/hidapidevice.h"

namespace {

// Bridges that carry the Megatec serial protocol over HID reports.
constexpr UsbBridgeId kBridges[] = {
    {0x0665, 0x5161},  // Cypress-based "USB to Serial" bridge
    {0x06da, 0x0003},  // Phoenixtec
    {0x06da, 0x0601},  // Phoenixtec, later models
    {0x0f03, 0x0001},  // Unitek
    {0x14f0, 0x00c9},  // Delta-made bridges
    {0x0001, 0x0000},  // bridges that report no ids of their own
};

}  // namespace

std::span<const UsbBridgeId> MegatecUsbBridges() {
    return kBridges;
}

CUsbUpsLink::CLineBridge::CLineBridge(CMegatecLineBuffer& lines, std::unique_ptr<IHidDevice> device)
    : COvUsbHidComm(device ? std::move(device) : std::make_unique<CHidapiDevice>(), nullptr, true),
      m_lines(lines) {}

void CUsbUpsLink::CLineBridge::onUartDataReady(BYTE* data, DWORD length) {
    m_lines.Append(reinterpret_cast<const char*>(data), length);
}

CUsbUpsLink::CUsbUpsLink() : CUsbUpsLink(nullptr) {}

CUsbUpsLink::CUsbUpsLink(std::unique_ptr<IHidDevice> device)
    : m_pUsb(std::make_unique<CLineBridge>(m_lines, std::move(device))) {}

CUsbUpsLink::~CUsbUpsLink() {
    m_pUsb->StopDaemon();
}

int CUsbUpsLink::Open(int baud) {
    for (const UsbBridgeId& id : kBridges) {
        if (m_pUsb->InitUsb(id.vendorId, id.productId, static_cast<UINT>(baud)) != 0) {
            char name[32];
            std::snprintf(name, sizeof name, "USB %04x:%04x", id.vendorId, id.productId);
            m_name = name;
            return 1;
        }
    }
    return 0;
}

int CUsbUpsLink::Send(const std::string& bytes) {
    if (bytes.empty()) {
        return 1;
    }
    return m_pUsb->SendData(reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<int>(bytes.size())) != 0
               ? 1
               : 0;
}

int CUsbUpsLink::ReadLine(std::string& line, std::size_t maxLength, int timeoutMs) {
    return m_lines.ReadLine(line, maxLength, timeoutMs);
}

void CUsbUpsLink::Drain() {
    m_lines.Clear();
}

std::string CUsbUpsLink::Describe() const {
    return m_name;
}
