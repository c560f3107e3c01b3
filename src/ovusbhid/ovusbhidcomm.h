// COvUsbHidComm: the link to a UPS whose USB interface is a HID device that
// tunnels a serial line. It finds the device by vendor and product id, runs
// a daemon thread that reads input reports and splits them into tunnelled
// serial bytes and raw USB data (each kept in a 4096-byte ring and handed to
// a callback), writes serial bytes, raw data and the baud setting as output
// reports, and restarts the device when writes stop completing or it falls
// silent. A restart resets that one USB device, nothing else on the machine.
// Diagnostics go to the watch log under "OvUsbHidComm.dll".
//
// Report layout (byte 0 is the report id 0; output reports are padded with
// zeros to the device's output report length):
//   serial data out  0xA0|n, then n = 1..3 bytes
//   raw data out     up to 4 bytes
//   baud setting     0x80, then the divisor 500000 / baud in two bytes,
//                    low byte first (the second is 0 from 1961 baud up)
//   input            byte 1 bit 7 set: serial, n = bits 0-2 (at most 5)
//                    bytes follow; bit 7 clear: USB data, bytes 1.. of the
//                    report.
// Connection states given to onUsbDeviceConnect: 0 connected, 1
// disconnected, 2 restarted, 3 restart failed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "ovusbhid/hiddevice.h"
#include "ovusbhid/usbclock.h"
#include "ovusbhid/usbring.h"

class COvUsbProcess;

class AW_EXPORT COvUsbHidComm {
public:
    // Over hidapi and the system clock.
    COvUsbHidComm();
    // Over the given device and clock (null: the system clock; a clock given
    // here must outlive this object). Without runDaemon no thread is started
    // and the owner calls DaemonPass itself.
    COvUsbHidComm(std::unique_ptr<IHidDevice> device, IUsbClock* clock, bool runDaemon = true);
    // Stops the daemon and closes the device. A derived class that overrides
    // a callback calls StopDaemon() in its own destructor.
    virtual ~COvUsbHidComm();
    COvUsbHidComm(const COvUsbHidComm&) = delete;
    COvUsbHidComm& operator=(const COvUsbHidComm&) = delete;

    // Stores the ids and baud rate (0: 2400) and opens the first present
    // device with those ids. When found: writes the baud setting, reports
    // state 0, starts the daemon if none runs. Returns 1 when connected, 0
    // when no such device is present or the daemon cannot start.
    int InitUsb(UINT vendorId, UINT productId, UINT baud);
    // Writes length bytes (0: up to the first zero byte) as serial data
    // reports of up to 3 bytes, waiting n x 11000 / baud ms (rounded) after
    // each so the bridge's line keeps up. 1 when every report was written; 0
    // at the first that was not (the rest are not sent), or when closed.
    DWORD SendData(const BYTE* data, int length);
    // Writes length bytes (0: up to the first zero byte) as raw data reports
    // of up to 4 bytes. 1 when every report was written, else 0.
    DWORD WriteData(const char* data, int length);
    // Stores the baud rate and writes the baud setting: 1 written, 0 not
    // written, or refused for a rate whose divisor is not 1 to 65535 (8 to
    // 500000 baud; then nothing changes).
    int SetBaud(int baud);
    // Takes up to max tunnelled serial bytes; while the ring is empty sleeps
    // 10 ms at a time and gives up once more than timeoutMs ms were spent.
    DWORD GetData(BYTE* buffer, DWORD max, DWORD timeoutMs);
    // The same from the USB data ring, giving up once timeoutMs ms were spent.
    DWORD ReadData(BYTE* buffer, int max, int timeoutMs);
    // As COvComm::WaitForStr over the serial ring (10 ms per empty poll): 1
    // when the pattern's bytes were seen in order, else 0; the first
    // bufferSize consumed bytes are copied to buffer, their count to *got.
    int WaitForStr(BYTE* buffer, DWORD bufferSize, DWORD* got, const BYTE* pattern,
                   DWORD patternLength, DWORD timeoutMs);
    // Closes the device, resets its USB device (state 2, or 3 when that
    // fails), then InitUsb again. Returns the connected flag.
    int RestartDevice();

    // Restart when no report arrived for longer than ms (0, the default: off).
    void SetIdleRestartInterval(DWORD ms) { m_idleRestartMs = ms; }
    int IsConnected() const { return m_connected ? 1 : 0; }
    int GetBaud() const { return m_baud; }
    // One pass of the daemon's loop (reconnect, read one report, deliver,
    // watchdog). Returns how long to wait before the next pass, in ms.
    int DaemonPass();
    void StopDaemon();

private:
    // Called on the daemon thread with the bytes gathered since the last
    // delivery; the defaults append them to the rings.
    virtual void onUartDataReady(BYTE* data, DWORD length);
    virtual void onUsbDataReady(BYTE* data, DWORD length);
    // Called on any state change; the default logs it.
    virtual void onUsbDeviceConnect(UINT vendorId, UINT productId, UINT baud, int state);

    void ReportState(int state);
    void ClrUsbDataBuff();
    int ReadReport(BYTE* buffer, int size);
    int WriteReport(BYTE* report, int length);
    int OutputLength();
    void CloseDevice();
    void AddSerial(const BYTE* data, int length);
    void AddUsb(const BYTE* data, int length);
    void FlushAccumulations();
    DWORD TakeWaiting(CUsbRing& ring, BYTE* buffer, DWORD max, DWORD timeoutMs, bool strictlyMore);

    DWORD m_readTimeoutMs = 250;
    std::atomic<DWORD> m_idleRestartMs{0};

    std::unique_ptr<IHidDevice> m_pDevice;
    std::unique_ptr<IUsbClock> m_pOwnClock;
    IUsbClock* m_clock;
    bool m_runDaemon;
    COvUsbProcess* m_pDaemon = nullptr;

    // Connect / restart run one at a time; opening and closing the device
    // exclude reads and writes, which may run together.
    std::recursive_mutex m_linkMutex;
    std::shared_mutex m_deviceMutex;
    bool m_open = false;
    std::string m_path;

    CUsbRing m_serialRing;
    CUsbRing m_usbRing;
    std::mutex m_accMutex;
    BYTE m_serialAcc[CUsbRing::kSize] = {};
    int m_serialCount = 0;
    BYTE m_usbAcc[CUsbRing::kSize] = {};
    int m_usbCount = 0;

    std::atomic<int> m_baud{2400};
    std::atomic<std::uint64_t> m_lastReportMs{0};
    std::atomic<int> m_unansweredWrites{0};
    std::atomic<bool> m_connected{false};
    std::atomic<UINT> m_vendorId{0};
    std::atomic<UINT> m_productId{0};
};
