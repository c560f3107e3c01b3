// Modem-control lines through the terminal ioctls.
#include "ovcomm/ttymodemlines.h"

#include <sys/ioctl.h>

int CTtyModemLines::GetModemStatus(ModemStatus& status) {
    int bits = 0;
    if (m_fd < 0 || ioctl(m_fd, TIOCMGET, &bits) != 0) {
        return 0;
    }
    status.cts = (bits & TIOCM_CTS) != 0;
    status.dsr = (bits & TIOCM_DSR) != 0;
    status.dcd = (bits & TIOCM_CAR) != 0;
    status.ri = (bits & TIOCM_RNG) != 0;
    return 1;
}

int CTtyModemLines::SetDtr(bool on) {
    return SetLine(TIOCM_DTR, on);
}

int CTtyModemLines::SetRts(bool on) {
    return SetLine(TIOCM_RTS, on);
}

int CTtyModemLines::SetLine(int bit, bool on) {
    if (m_fd < 0) {
        return 0;
    }
    // Setting or clearing one bit leaves the other output line as it is.
    return ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0 ? 1 : 0;
}
