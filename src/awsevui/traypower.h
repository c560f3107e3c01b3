// CTrayPower: what the agent's tray icon and tool tip say, as a desktop's
// battery indicator would: on mains, on battery, battery low, the UPS not
// answering or the service not running; the battery's charge and the
// runtime where the UPS reports them; the countdown's time left.
//
// The icon follows the power, never the countdown: a refused countdown
// during a mains failure leaves the on-battery icon. While a countdown
// runs the icon blinks (Alert).
#pragma once

#include <optional>
#include <string>

#include "contracts/export.h"
#include "contracts/ovfdata.h"

class AW_EXPORT CTrayPower {
public:
    // Items 549, 552, 560, 561 and 568 (others are ignored). true when
    // what the tray shows changed.
    bool Take(const COvfData& item);
    // The service's running marker as last looked at.
    bool SetServiceRunning(bool running);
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
    bool m_serviceRunning = true;
    int m_disconnected = -1;  // 568; -1 before the UPS module said anything
    bool m_mainsFailed = false;
    bool m_batteryLow = false;
    std::optional<int> m_charge;
    std::optional<int> m_runtime;
    std::optional<int> m_countdownLeft;
};
