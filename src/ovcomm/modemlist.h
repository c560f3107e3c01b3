// CModemList: the voice-capable modems on this computer's serial ports, for
// the telephone page of the warning settings and for the voice announcer.
// There is no telephony stack: each port is asked, with AT commands, whether
// a modem answers ("AT"), whether it knows the voice class ("AT+FCLASS=?"
// listing 8), and what it is called ("AT+GMM", else "ATI").
//
// Probing opens ports, and opening a port raises its DTR and RTS lines,
// which can turn off a UPS that signals through them. So the list is only
// made when asked for, never for a plain list of ports, and never touches
// the port the UPS link holds (or any excluded port); a port another program
// has open is refused by the open and skipped. Each port's probe is bounded:
// a silent port costs one reply time-out.
//
// The voice line setting (WARNING `telline`) is a position in this list, so
// the telephone page and the announcer both leave out the UPS's port
// (ConfiguredUpsSerialPort) and probe the same ports in the same order.
//
// A trace of every port goes to the watch log as "GwConfig.dll" at level 400
// (each modem found also as "MODEM:%s" at level 100).
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class AW_EXPORT CModemList {
public:
    static constexpr int kMaxModems = 10;

    CModemList() = default;

    // Ports never probed (the UPS's).
    void SetExcludedPorts(const CUIntArray& ports) { m_excluded = ports; }
    // The ports to probe, in this order; without a call, every port that
    // EnumerateSerialPorts lists.
    void SetPorts(const CUIntArray& ports) {
        m_ports = ports;
        m_portsSet = true;
    }
    // The longest wait for one reply (milliseconds, default 1000).
    void SetReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

    // Fills names and ports (kMaxModems entries each) with the modems found,
    // in port order, at most kMaxModems (probing stops at the tenth); the
    // other entries are left as they are. Returns 1 after a completed
    // enumeration, also when nothing was found.
    int Enumerate(std::string names[kMaxModems], int ports[kMaxModems]);
    // How many modems the last enumeration returned.
    int GetCount() const { return m_nModems; }
    // How many ports it examined.
    int GetDeviceCount() const { return m_nDevices; }

    // The port a UPS link holds: the port code when the link kind is 3
    // (serial) and the code names a serial port (1-255), else 0.
    static int UpsSerialPort(int linkKind, int portCode);
    // The same from this installation's settings file (CONFIG link, comm).
    static int ConfiguredUpsSerialPort();

private:
    // Probes one port; true when a voice modem answered, with its name.
    bool Examine(int index, int port, std::string* name);

    CUIntArray m_excluded;
    CUIntArray m_ports;
    bool m_portsSet = false;
    int m_replyTimeoutMs = 1000;
    int m_nDevices = 0;
    int m_nModems = 0;
    std::string m_strName;  // the current device's name
    int m_nPort = 0;        // the current device's port
};

// Whether an "AT+FCLASS=?" reply lists class 8 (voice): numbers and ranges
// separated by commas, in parentheses or not ("0,1,2,8", "(0-2,8)",
// "0,1,1.0,2,2.0,8,80").
AW_EXPORT bool ListsVoiceClass(const std::string& classes);
