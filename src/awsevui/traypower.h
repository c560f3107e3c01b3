// CTrayPower: what the agent's tray icon and tool tip say, as a desktop's
// battery indicator would: on mains, on battery, battery low, the UPS not
// answering, the service not running or not answering (its marker held,
// its heartbeat still: it hangs); the battery's charge and the runtime
// where the UPS reports them; the countdown's time left.
//
// The icon follows the power, never the countdown: a refused countdown
// during a mains failure leaves the on-battery icon. While a countdown
// runs the icon blinks (Alert).
#pragma once

#include <optional>
#include <string>

#include "contracts/export.h"
#include "contracts/ovfdata.h"
#include "ovapi/servicebeatwatch.h"

class AW_EXPORT CTrayPower {
public:
    explicit CTrayPower(CServiceBeatWatch::Clock clock = {}) : m_beatWatch(std::move(clock)) {}

    // Items 549, 552, 560, 561 and 568 (others are ignored). true when
    // what the tray shows changed.
    bool Take(const COvfData& item);
    // The service's running marker as last looked at.
    bool SetServiceRunning(bool running);
    // The service's last heartbeat heard (-1: none) and the count of
    // readings heard, as the agent's member has them; then whether a
    // running service still beats. A service that beats again after a
    // hang is shown connected from its next reading on (or at once
    // disconnected, if the UPS did not answer it before). true when what
    // the tray shows changed.
    bool TakeBeat(int beat, unsigned readingsHeard);
    bool CheckServiceAnswers();
    bool ServiceAnswers() const { return m_answering; }
    // Seconds left of the countdown shown, nullopt when none runs.
    bool SetCountdownLeft(std::optional<int> seconds);

    bool ServiceRunning() const { return m_serviceRunning; }
    bool Alert() const { return m_countdownLeft.has_value(); }
    // The icon's name (ovgui/programicons.h).
    const char* IconName() const;
    // One or two lines, translated; at most 63 characters in the shipped
    // languages.
    std::string ToolTip() const;

    // "1 h 05 min", "12 min", "45 s"; "01:23" for a countdown's time left.
    static std::string RuntimeText(int seconds);
    static std::string ClockText(int seconds);

private:
    CServiceBeatWatch m_beatWatch;
    bool m_serviceRunning = true;
    bool m_answering = true;
    bool m_awaitReading = false;  // beats came back, no reading yet
    unsigned m_readingsHeard = 0;
    int m_disconnected = -1;  // 568; -1 before the UPS module said anything
    bool m_mainsFailed = false;
    bool m_batteryLow = false;
    std::optional<int> m_charge;
    std::optional<int> m_runtime;
    std::optional<int> m_countdownLeft;
};
