// USB HID link: device search, report framing, the daemon's pass, watchdog.
#include "ovusbhid/ovusbhidcomm.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ovapi/watch.h"
#include "ovusbhid/hidapidevice.h"
#include "ovusbhid/ovusbprocess.h"
#include "ovusbhid/steadyusbclock.h"

namespace {

constexpr const char* kModule = "OvUsbHidComm.dll";
constexpr const char* kUnit = "OvUsbProcess";

constexpr UINT kDefaultBaud = 2400;
constexpr BYTE kSerialOut = 0xA0;
constexpr BYTE kBaudSetting = 0x80;
constexpr BYTE kSerialIn = 0x80;
constexpr int kSerialInCountMask = 0x07;
constexpr int kSerialInMax = 5;
constexpr int kSerialOutMax = 3;
constexpr int kRawOutMax = 4;
constexpr int kBaudDivisor = 500000;
constexpr int kMaxBaudDivisor = 0xFFFF;
// Bit time x 11 per byte: the bridge's line needs this long per byte sent.
constexpr int kPacingPerByte = 11000;
constexpr int kWriteTimeoutMs = 2000;
constexpr int kMaxUnansweredWrites = 3;
constexpr int kRetryMs = 1000;
constexpr int kEmptyPollMs = 10;
constexpr int kReportBuffer = 4096;

int LengthOf(const void* data, int length) {
    return length > 0 ? length : static_cast<int>(std::strlen(static_cast<const char*>(data)));
}

}  // namespace

COvUsbHidComm::COvUsbHidComm() : COvUsbHidComm(std::make_unique<CHidapiDevice>(), nullptr, true) {}

COvUsbHidComm::COvUsbHidComm(std::unique_ptr<IHidDevice> device, IUsbClock* clock, bool runDaemon)
    : m_pDevice(std::move(device)), m_clock(clock), m_runDaemon(runDaemon) {
    if (m_clock == nullptr) {
        m_pOwnClock = std::make_unique<CSteadyUsbClock>();
        m_clock = m_pOwnClock.get();
    }
}

COvUsbHidComm::~COvUsbHidComm() {
    StopDaemon();
    CloseDevice();
}

void COvUsbHidComm::StopDaemon() {
    delete m_pDaemon;
    m_pDaemon = nullptr;
}

void COvUsbHidComm::CloseDevice() {
    std::unique_lock lock(m_deviceMutex);
    if (m_open) {
        m_pDevice->Close();
        m_open = false;
    }
}

int COvUsbHidComm::InitUsb(UINT vendorId, UINT productId, UINT baud) {
    std::lock_guard link(m_linkMutex);
    m_vendorId = vendorId;
    m_productId = productId;
    m_baud = static_cast<int>(baud > 0 ? baud : kDefaultBaud);
    CloseDevice();
    m_connected = false;
    {
        std::unique_lock lock(m_deviceMutex);
        for (const HidDeviceInfo& info : m_pDevice->Enumerate()) {
            if (info.vendorId == vendorId && info.productId == productId &&
                m_pDevice->Open(info.path)) {
                m_open = true;
                m_path = info.path;
                break;
            }
        }
    }
    if (!m_open) {
        WatchLine(kModule, kWatchDetail, "Device not detected\n");
        return 0;
    }
    WatchLine(kModule, kWatchDetail, "Device detected\n");
    m_connected = true;
    SetBaud(m_baud);
    ReportState(0);
    if (m_runDaemon && m_pDaemon == nullptr) {
        m_pDaemon = new COvUsbProcess(this);
        if (!m_pDaemon->CreateThread(0)) {
            delete m_pDaemon;
            m_pDaemon = nullptr;
            WatchLine(kModule, kWatchError, "Creaate Demon Thread Failed\n");
            return 0;
        }
    }
    m_unansweredWrites = 0;
    m_lastReportMs = m_clock->NowMs();
    return m_connected ? 1 : 0;
}

int COvUsbHidComm::OutputLength() {
    std::shared_lock lock(m_deviceMutex);
    return m_open ? std::min(m_pDevice->OutputReportLength(), kReportBuffer) : 0;
}

int COvUsbHidComm::WriteReport(BYTE* report, int length) {
    std::shared_lock lock(m_deviceMutex);
    if (!m_open) {
        WatchLine(kModule, kWatchWarning, "write refused: no device is open\n");
        return 0;
    }
    ++m_unansweredWrites;
    const int result = m_pDevice->WriteReport(report, length, kWriteTimeoutMs);
    if (result == 1) {
        m_unansweredWrites = 0;
        WatchLine(kModule, kWatchDetail, "write finished.....\n");
        return 1;
    }
    if (result == 0) {
        WatchLine(kModule, kWatchWarning, "write timeout.....\n");
        return 0;
    }
    WatchLine(kModule, kWatchError, "Error to reading to CommFile %x\n",
              static_cast<unsigned>(errno));
    return 0;
}

int COvUsbHidComm::SetBaud(int baud) {
    const int divisor = baud > 0 ? kBaudDivisor / baud : 0;
    if (divisor < 1 || divisor > kMaxBaudDivisor) {
        WatchLine(kModule, kWatchWarning, "baud rate %d refused\n", baud);
        return 0;
    }
    m_baud = baud;
    const int length = OutputLength();
    // Below 1961 baud the divisor needs its high byte, which a report of
    // three bytes has no room for.
    if (length < 3 || (divisor > 0xFF && length < 4)) {
        return 0;
    }
    BYTE report[kReportBuffer] = {};
    report[1] = kBaudSetting;
    report[2] = static_cast<BYTE>(divisor & 0xFF);
    // Zero, as the padding was, for every rate from 1961 baud up; below, the
    // divisor cut to its low byte set another rate (1200 baud became 3125).
    report[3] = static_cast<BYTE>(divisor >> 8);
    return WriteReport(report, length);
}

DWORD COvUsbHidComm::SendData(const BYTE* data, int length) {
    if (data == nullptr) {
        return 0;
    }
    length = LengthOf(data, length);
    const int reportLength = OutputLength();
    const int chunk = std::min(kSerialOutMax, reportLength - 2);
    if (chunk < 1) {
        return 0;
    }
    const int baud = m_baud;
    int totalMs = 0;
    DWORD result = 1;
    for (int sent = 0; sent < length;) {
        const int n = std::min(chunk, length - sent);
        BYTE report[kReportBuffer] = {};
        report[1] = static_cast<BYTE>(kSerialOut | n);
        std::memcpy(report + 2, data + sent, static_cast<std::size_t>(n));
        if (!WriteReport(report, reportLength)) {
            result = 0;  // a lost piece would garble the command: send no more
            break;
        }
        sent += n;
        const int waitMs = (n * kPacingPerByte + baud / 2) / baud;
        m_clock->SleepMs(waitMs);
        totalMs += waitMs;
    }
    // Every exchange with the UPS passes here: a detail, not an error, or the
    // journal would get a line per poll.
    WatchLine(kModule, kWatchDetail, "SendData len:%d Total time:%d\r\n", length, totalMs);
    return result;
}

DWORD COvUsbHidComm::WriteData(const char* data, int length) {
    if (data == nullptr) {
        return 0;
    }
    length = LengthOf(data, length);
    const int reportLength = OutputLength();
    const int chunk = std::min(kRawOutMax, reportLength - 1);
    if (chunk < 1) {
        return 0;
    }
    for (int sent = 0; sent < length;) {
        const int n = std::min(chunk, length - sent);
        BYTE report[kReportBuffer] = {};
        std::memcpy(report + 1, data + sent, static_cast<std::size_t>(n));
        if (!WriteReport(report, reportLength)) {
            return 0;
        }
        sent += n;
    }
    return 1;
}

DWORD COvUsbHidComm::TakeWaiting(CUsbRing& ring, BYTE* buffer, DWORD max, DWORD timeoutMs,
                                 bool strictlyMore) {
    if (buffer == nullptr) {
        return 0;
    }
    DWORD got = 0;
    DWORD waited = 0;
    while (got < max) {
        const std::size_t n = ring.Take(buffer + got, max - got);
        got += static_cast<DWORD>(n);
        if (got >= max) {
            break;
        }
        if (n == 0) {
            if (strictlyMore ? waited > timeoutMs : waited >= timeoutMs) {
                break;
            }
            m_clock->SleepMs(kEmptyPollMs);
            waited += kEmptyPollMs;
        }
    }
    return got;
}

DWORD COvUsbHidComm::GetData(BYTE* buffer, DWORD max, DWORD timeoutMs) {
    return TakeWaiting(m_serialRing, buffer, max, timeoutMs, true);
}

DWORD COvUsbHidComm::ReadData(BYTE* buffer, int max, int timeoutMs) {
    return TakeWaiting(m_usbRing, buffer, static_cast<DWORD>(std::max(max, 0)),
                       static_cast<DWORD>(std::max(timeoutMs, 0)), false);
}

int COvUsbHidComm::WaitForStr(BYTE* buffer, DWORD bufferSize, DWORD* got, const BYTE* pattern,
                              DWORD patternLength, DWORD timeoutMs) {
    DWORD stored = 0;
    DWORD matched = 0;
    DWORD waited = 0;
    int result = patternLength == 0 ? 1 : 0;
    while (result == 0 && pattern != nullptr) {
        BYTE byte = 0;
        if (m_serialRing.Take(&byte, 1) == 0) {
            if (waited >= timeoutMs) {
                break;
            }
            m_clock->SleepMs(kEmptyPollMs);
            waited += kEmptyPollMs;
            continue;
        }
        if (buffer != nullptr && stored < bufferSize) {
            buffer[stored++] = byte;
        }
        if (byte == pattern[matched] && ++matched == patternLength) {
            result = 1;
        }
    }
    if (got != nullptr) {
        *got = stored;
    }
    return result;
}

int COvUsbHidComm::ReadReport(BYTE* buffer, int size) {
    int n = -1;
    {
        std::shared_lock lock(m_deviceMutex);
        if (!m_open) {
            WatchLine(kModule, kWatchWarning, "read refused: no device is open\n");
            return -1;
        }
        std::memset(buffer, 0, static_cast<std::size_t>(size));
        n = m_pDevice->ReadReport(buffer, size, static_cast<int>(m_readTimeoutMs));
    }
    if (n == 0) {
        WatchLine(kModule, kWatchDetail, "read timeout.....\n");
        return 0;
    }
    if (n < 0) {
        WatchLine(kModule, kWatchError, "GetLastErr:%d\r\n", errno);
        // The device went away: drop it and let the daemon look for it.
        CloseDevice();
        m_connected = false;
        ReportState(1);
        return -1;
    }
    return n;
}

void COvUsbHidComm::AddSerial(const BYTE* data, int length) {
    for (int i = 0; i < length; ++i) {
        if (m_serialCount == static_cast<int>(CUsbRing::kSize)) {
            onUartDataReady(m_serialAcc, static_cast<DWORD>(m_serialCount));
            m_serialCount = 0;
        }
        m_serialAcc[m_serialCount++] = data[i];
    }
}

void COvUsbHidComm::AddUsb(const BYTE* data, int length) {
    for (int i = 0; i < length; ++i) {
        if (m_usbCount == static_cast<int>(CUsbRing::kSize)) {
            onUsbDataReady(m_usbAcc, static_cast<DWORD>(m_usbCount));
            m_usbCount = 0;
        }
        m_usbAcc[m_usbCount++] = data[i];
    }
}

void COvUsbHidComm::FlushAccumulations() {
    std::lock_guard lock(m_accMutex);
    if (m_serialCount > 0) {
        onUartDataReady(m_serialAcc, static_cast<DWORD>(m_serialCount));
        m_serialCount = 0;
    }
    if (m_usbCount > 0) {
        onUsbDataReady(m_usbAcc, static_cast<DWORD>(m_usbCount));
        m_usbCount = 0;
    }
}

int COvUsbHidComm::DaemonPass() {
    if (!m_connected) {
        InitUsb(m_vendorId, m_productId, static_cast<UINT>(m_baud.load()));
        if (!m_connected) {
            return kRetryMs;
        }
    }
    BYTE report[kReportBuffer];
    const int n = ReadReport(report, sizeof report);
    if (n > 0) {
        m_lastReportMs = m_clock->NowMs();
        if (n >= 2) {
            std::lock_guard lock(m_accMutex);
            if (report[1] & kSerialIn) {
                // The count is capped, and never reaches past the report.
                const int count = std::min({report[1] & kSerialInCountMask, kSerialInMax, n - 2});
                AddSerial(report + 2, count);
            } else {
                AddUsb(report + 1, n - 1);
            }
        }
    } else if (n == 0) {
        FlushAccumulations();
    }
    if (m_connected) {
        const DWORD idle = m_idleRestartMs;
        const bool silent = idle > 0 && m_clock->NowMs() - m_lastReportMs > idle;
        const bool unanswered = m_unansweredWrites > kMaxUnansweredWrites;
        if (silent || unanswered) {
            WatchLine(kModule, kWatchWarning, "restarting the device: %s\n",
                      unanswered ? "writes are not answered" : "no report arrived");
            RestartDevice();
        }
    }
    return 0;
}

int COvUsbHidComm::RestartDevice() {
    std::lock_guard link(m_linkMutex);
    CloseDevice();
    m_connected = false;
    const int reset = m_path.empty() ? 0 : m_pDevice->Reset(m_path);
    WatchLine(kModule, reset ? kWatchProgress : kWatchError, "\r\n%s,%s\n",
              m_path.empty() ? "(no device)" : m_path.c_str(), reset ? "reset" : "reset failed");
    ReportState(reset ? 2 : 3);
    InitUsb(m_vendorId, m_productId, static_cast<UINT>(m_baud.load()));
    return m_connected ? 1 : 0;
}

void COvUsbHidComm::ReportState(int state) {
    {
        std::lock_guard lock(m_accMutex);
        m_serialCount = 0;
        m_usbCount = 0;
    }
    ClrUsbDataBuff();
    onUsbDeviceConnect(m_vendorId, m_productId, static_cast<UINT>(m_baud.load()), state);
}

void COvUsbHidComm::ClrUsbDataBuff() {
    m_serialRing.Clear();
    m_usbRing.Clear();
}

void COvUsbHidComm::onUartDataReady(BYTE* data, DWORD length) {
    const std::size_t dropped = m_serialRing.Append(data, length);
    WatchLine(kModule, kWatchError, "%s %d onUartDataReady Len:%d %.*s\r\n", kUnit, __LINE__,
              static_cast<int>(length), static_cast<int>(length),
              reinterpret_cast<const char*>(data));
    if (dropped > 0) {
        WatchLine(kModule, kWatchWarning, "serial ring full: %zu bytes dropped\n", dropped);
    }
}

void COvUsbHidComm::onUsbDataReady(BYTE* data, DWORD length) {
    const std::size_t dropped = m_usbRing.Append(data, length);
    BYTE first[7] = {};
    std::memcpy(first, data, std::min<std::size_t>(length, sizeof first));
    WatchLine(kModule, kWatchError,
              "%s %d onUsbDataReady Len:%d Data:%02X %02X %02X %02X %02X %02X %02X\r\n", kUnit,
              __LINE__, static_cast<int>(length), first[0], first[1], first[2], first[3], first[4],
              first[5], first[6]);
    if (dropped > 0) {
        WatchLine(kModule, kWatchWarning, "USB ring full: %zu bytes dropped\n", dropped);
    }
}

void COvUsbHidComm::onUsbDeviceConnect(UINT vendorId, UINT productId, UINT baud, int state) {
    WatchLine(kModule, kWatchError,
              "%s %d onUsbDeviceConnect-->uVendorID:%X uProductID:%X nBaud:%d bConnect:%d\r\n",
              kUnit, __LINE__, vendorId, productId, static_cast<int>(baud), state);
}
