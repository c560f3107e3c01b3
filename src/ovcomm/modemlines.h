// The modem-control lines of a serial port, as a small interface, so that a
// UPS that reports by signal lines (no data) can be driven and tested the
// same way through a real port or an in-memory fixture.
#pragma once

#include "contracts/export.h"

// The four status lines a port reads (true = the line is asserted).
struct ModemStatus {
    bool cts = false;
    bool dsr = false;
    bool dcd = false;
    bool ri = false;
};

class AW_EXPORT IModemLines {
public:
    virtual ~IModemLines() = default;
    // Reads the status lines: 1 on success, 0 when the port cannot report
    // them (closed, or a pseudo-terminal, which has no modem lines).
    virtual int GetModemStatus(ModemStatus& status) = 0;
    // Asserts (on = true) or drops an output line: 1 on success, 0 on failure.
    virtual int SetDtr(bool on) = 0;
    virtual int SetRts(bool on) = 0;
};
