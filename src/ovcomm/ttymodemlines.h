// The modem-control lines of an open terminal device (TIOCMGET / TIOCMBIS /
// TIOCMBIC). The descriptor is borrowed: its owner closes it.
#pragma once

#include "contracts/export.h"
#include "ovcomm/modemlines.h"

class AW_EXPORT CTtyModemLines : public IModemLines {
public:
    explicit CTtyModemLines(int fd = -1) : m_fd(fd) {}
    void SetDescriptor(int fd) { m_fd = fd; }
    int GetModemStatus(ModemStatus& status) override;
    int SetDtr(bool on) override;
    int SetRts(bool on) override;

private:
    int SetLine(int bit, bool on);
    int m_fd;
};
