// The contact-signal driver over the modem-control lines.
#include "gwcomm/signaldriver.h"

#include <termios.h>

#include "ovapi/watch.h"
#include "ovcomm/ovcomm.h"

namespace {

constexpr const char* kModule = "GwComm.dll";

// A serial port that keeps its output lines when closed: dropping DTR on
// close would look like a turn-off to a cathode-wired UPS.
class CSignalPort : public COvComm {
protected:
    void onSetCommState(struct termios& settings) override { settings.c_cflag &= ~HUPCL; }
};

// The condition's state for a line level and a polarity.
bool Active(bool asserted, UINT polarity) {
    return polarity == 0 ? asserted : !asserted;
}

}  // namespace

CSignalDriver::CSignalDriver(int port, const SignalPolarity& polarity)
    : m_port(port), m_polarity(polarity) {}

CSignalDriver::CSignalDriver(IModemLines* lines, const SignalPolarity& polarity)
    : m_lines(lines), m_polarity(polarity) {}

CSignalDriver::~CSignalDriver() {
    Close();
}

int CSignalDriver::Open() {
    Close();
    m_portUnavailable = false;
    if (m_port > 0) {
        m_pComm = std::make_unique<CSignalPort>();
        if (m_pComm->Initialize(m_port, 2400, kComReadThreaded) == 0) {
            const ComOpenFailure why = m_pComm->GetOpenFailure();
            m_portUnavailable = why == kComOpenMissing || why == kComOpenInUse;
            m_pComm.reset();
            return 0;
        }
        m_lines = &m_pComm->ModemLines();
    }
    if (m_lines == nullptr) {
        return 0;
    }
    m_open = true;
    m_shutdownActive = false;
    if (DriveShutdown(false) == 0) {
        WatchLine(kModule, kWatchWarning, "contact-signal UPS: the shutdown line cannot be set");
    }
    ModemStatus lines;
    if (m_lines->GetModemStatus(lines) == 0) {
        WatchLine(kModule, kWatchWarning, "contact-signal UPS: the port reports no modem lines");
        Close();
        return 0;
    }
    return 1;
}

int CSignalDriver::Poll(UpsStatus& status) {
    ModemStatus lines;
    if (!m_open || m_lines->GetModemStatus(lines) == 0) {
        status.connected = false;
        return 0;
    }
    status = UpsStatus();
    status.connected = true;
    status.measured = false;
    status.capacityKnown = false;
    status.temperatureKnown = false;
    status.mainsFailed = Active(lines.cts, m_polarity.mains) ? 1 : 0;
    status.batteryLow = Active(lines.dcd, m_polarity.battery) ? 1 : 0;
    status.shutdownActive = m_shutdownActive ? 1 : 0;
    status.upsType = 1;
    return 1;
}

int CSignalDriver::DriveShutdown(bool active) {
    // Asserted means active for an anode line, released for a cathode one.
    const bool asserted = m_polarity.shutdown == 0 ? active : !active;
    return m_lines->SetDtr(asserted);
}

int CSignalDriver::Command(const UpsCommand& command) {
    if (!m_open) {
        WatchLine(kModule, kWatchWarning, "%s not sent: contact-signal port not open",
                  UpsCommandName(command.kind));
        return 0;
    }
    if (!CanDo(command)) {
        WatchLine(kModule, kWatchWarning, "a contact-signal UPS cannot do %s; nothing sent",
                  UpsCommandName(command.kind));
        return 0;
    }
    const bool active = command.kind != UpsCommandKind::CancelTurnOff;
    const int ok = DriveShutdown(active);
    if (ok != 0) {
        m_shutdownActive = active;
    }
    WatchLine(kModule, ok ? kWatchProgress : kWatchError, "contact-signal UPS: shutdown line %s %s",
              active ? "set" : "released", ok ? "" : "FAILED");
    return ok;
}

bool CSignalDriver::CanDo(const UpsCommand& command) const {
    // A contact-signal UPS comes back by itself when the mains return; that
    // is all a restore of 0 asks for.
    return command.kind == UpsCommandKind::TurnOff ||
           (command.kind == UpsCommandKind::TurnOffRestore && command.restoreMinutes == 0) ||
           command.kind == UpsCommandKind::CancelTurnOff;
}

void CSignalDriver::SetPolarity(const SignalPolarity& polarity) {
    m_polarity = polarity;
    if (m_open) {
        DriveShutdown(m_shutdownActive);
    }
}

void CSignalDriver::Close() {
    m_open = false;
    if (m_pComm) {
        m_pComm->Close();
        m_pComm.reset();
        m_lines = nullptr;
    }
}
