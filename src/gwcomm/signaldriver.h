// CSignalDriver: a UPS that reports by contact signals on a serial port's
// modem-control lines instead of data (UPS type 1). Lines:
//   mains (AC) failure   CTS   polarity volpolarity   (item 1034)
//   battery low          DCD   polarity batpolarity   (item 1035)
//   UPS shutdown (out)   DTR   polarity powerpolarity (item 1036)
// Polarity 0 "Anode": the condition holds while the line is asserted
// (active high); 1 "Cathode": while it is not (active low). The shutdown
// line rests at its inactive level from Open on; a turn-off drives it
// active and a cancel releases it. The port is opened without hang-up on
// close, so ending the program never moves the shutdown line. Such a UPS
// gives no measurements and cannot run tests or take a restore time.
#pragma once

#include <memory>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "gwcomm/upsdriver.h"
#include "ovcomm/modemlines.h"

class COvComm;

struct SignalPolarity {
    UINT mains = 0;  // 0 anode (active high), 1 cathode (active low)
    UINT battery = 0;
    UINT shutdown = 1;
};

class AW_EXPORT CSignalDriver : public CUpsDriver {
public:
    // On serial port n (the [PORTS] table applies).
    CSignalDriver(int port, const SignalPolarity& polarity);
    // On lines that the caller owns and keeps alive (tests, the demo).
    CSignalDriver(IModemLines* lines, const SignalPolarity& polarity);
    ~CSignalDriver() override;

    int Open() override;
    int Poll(UpsStatus& status) override;
    // TurnOff drives the shutdown line (the module has waited the delay
    // already: MaxTurnOffDelay is 0); CancelTurnOff releases it. Anything
    // else is refused.
    int Command(const UpsCommand& command) override;
    void Close() override;
    const char* Name() const override { return "contact signal"; }
    bool PortUnavailable() const override { return m_portUnavailable; }
    int MaxTurnOffDelay() const override { return 0; }
    bool CanDo(const UpsCommand& command) const override;

    // New polarity settings; the shutdown line is driven again to the level
    // that keeps its present meaning.
    void SetPolarity(const SignalPolarity& polarity);

private:
    int DriveShutdown(bool active);

    int m_port = 0;
    std::unique_ptr<COvComm> m_pComm;
    IModemLines* m_lines = nullptr;
    SignalPolarity m_polarity;
    bool m_shutdownActive = false;
    bool m_open = false;
    bool m_portUnavailable = false;
};
