// COvComm: a full-duplex serial link over termios, with a 4096-byte receive
// ring filled by a reader thread and two blocking helpers (GetData,
// WaitForStr) for modem and UPS dialogues. The line is 8N1 without flow
// control, at the baud rate given to Initialize. Diagnostics go to the watch
// log under "OvComm.dll"; what would be a message box is a level-400 line.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "ovcomm/comring.h"
#include "ovcomm/modemlines.h"
#include "ovcomm/serialports.h"
#include "ovcomm/ttymodemlines.h"

struct termios;
class COvCommReader;

// How received bytes reach the caller, chosen at Initialize: 1 a reader
// thread fills the ring (what every caller uses); any other value direct
// reading, where GetData / WaitForStr read the device themselves.
using ComReadType = int;
inline constexpr ComReadType kComReadDirect = 0;
inline constexpr ComReadType kComReadThreaded = 1;

// An already open terminal descriptor, for the second form of Initialize.
struct OvPortDescriptor {
    int fd;
};

// Time-outs applied at Initialize (milliseconds). A derived class may change
// them in onSetCommTimeouts.
struct COvCommTimeouts {
    // Direct reading: a read that has bytes ends when the line stays quiet
    // this long (the reader thread hands bytes on as they arrive).
    DWORD readIntervalMs = 250;
    // SendData: the longest wait for the device to take more bytes.
    DWORD writeTimeoutMs = 30000;
};

// Why the last Initialize failed (GetOpenFailure).
enum ComOpenFailure : int {
    kComOpenNone = 0,
    kComOpenAlreadyOpen,  // a second Initialize on an open object
    kComOpenMissing,      // no such device
    kComOpenInUse,        // another program holds the port
    kComOpenNotTerminal,  // the device is not a terminal
    kComOpenSetupFailed,  // line settings or the reader thread failed
};

class AW_EXPORT COvComm {
public:
    COvComm();
    // Stops the reader thread and closes the port. A derived class that
    // overrides onDataReady calls Close() in its own destructor, so that the
    // reader never calls into a half-destroyed object.
    virtual ~COvComm();
    COvComm(const COvComm&) = delete;
    COvComm& operator=(const COvComm&) = delete;

    // Opens port n (see serialports.h) exclusively, then sets it up as the
    // descriptor form does. 0 when this object is already open, the port
    // number is below 1, the device is missing, in use (locked by another
    // program or opened exclusively) or not a terminal, or set-up fails;
    // each failure is logged with the device path and the reason.
    int Initialize(int port, int baud, ComReadType readType);
    // Takes an open terminal descriptor: 8N1 at baud, raw mode, the reader
    // thread for threaded reading. 1 on success, and the object owns the
    // descriptor from then on; 0 when already open, the descriptor is not a
    // character device or not a terminal, the baud rate is not one termios
    // offers, or the reader thread cannot start (the caller keeps the
    // descriptor then).
    int Initialize(OvPortDescriptor port, int baud, ComReadType readType);

    // Writes length bytes (0: up to the first zero byte), continuing after
    // partial writes; each wait for the device is bounded by writeTimeoutMs
    // (30 s). 1 when every byte went out; 0 on a closed port, time-out or
    // error.
    int SendData(const BYTE* data, DWORD length);
    // Copies up to max received bytes into buffer, waiting while none are
    // there until timeoutMs ms have passed since the call. Returns the count.
    DWORD GetData(BYTE* buffer, DWORD max, DWORD timeoutMs);
    // Consumes bytes one at a time until the pattern's bytes have all been
    // seen in order (other bytes in between do not reset the match): 1 then,
    // 0 when timeoutMs ms passed first (with threaded reading, counted from
    // the call; with direct reading, each byte may take that long). The first bufferSize
    // consumed bytes are copied to buffer (may be null) and *got (may be
    // null) receives how many were copied. An empty pattern matches at once.
    DWORD WaitForStr(BYTE* buffer, DWORD bufferSize, DWORD* got, const BYTE* pattern,
                     DWORD patternLength, DWORD timeoutMs);

    // As stored by Initialize: the port form stores both before it opens
    // (not when this object is already open), the descriptor form the baud
    // rate once it succeeds; the port stays 0 until the port form is used.
    int GetCurrentPort() const { return m_currentPort; }
    int GetCurrentBaud() const { return m_currentBaud; }
    // The device path opened by the port form (empty otherwise).
    const std::string& GetDevicePath() const { return m_devicePath; }
    // Why the last Initialize failed (kComOpenNone after a success).
    ComOpenFailure GetOpenFailure() const { return m_openFailure; }
    // The port's modem-control lines (they fail while the port is closed).
    IModemLines& ModemLines() { return m_modemLines; }
    // Whether a port is open.
    bool IsOpen() const { return m_fd >= 0; }

    // Stops the reader and closes the port; the object may be initialised
    // again afterwards.
    void Close();

protected:
    // Called on the reader thread with each block received (zero-terminated
    // one past length). The default appends the bytes to the ring.
    virtual void onDataReady(BYTE* data, DWORD length);
    // Adjust the time-outs / line settings before they are applied.
    virtual void onSetCommTimeouts(COvCommTimeouts& timeouts);
    virtual void onSetCommState(struct termios& settings);

private:
    friend class COvCommReader;
    DWORD ReadDirect(BYTE* buffer, DWORD max, DWORD timeoutMs, bool wholeInterval);
    // Waits up to ms for input or the quit signal: 1 readable, 0 time-out,
    // -1 quit or error.
    int WaitReadable(int ms);
    const char* Name() const;

    COvCommTimeouts m_timeouts;
    int m_fd = -1;
    int m_quitFd = -1;  // eventfd: wakes the reader and direct reads on close
    COvCommReader* m_pReader = nullptr;
    ComReadType m_readType = kComReadThreaded;
    CComRing m_ring;
    int m_currentPort = 0;
    int m_currentBaud = 0;
    std::string m_devicePath;
    ComOpenFailure m_openFailure = kComOpenNone;
    CTtyModemLines m_modemLines;
};
