// The tray's words and icon for the power.
#include "awsevui/traypower.h"

#include <cmath>
#include <cstdio>

#include "awsevui/agentstrings.h"
#include "contracts/items.h"
#include "ovgui/trayiconnames.h"

bool CTrayPower::Take(const COvfData& item) {
    const CTrayPower before = *this;
    switch (item.m_nID) {
        case kItemBatteryCapacity: {
            const float charge = item.Get_float();
            m_charge = std::isfinite(charge) && charge >= 0 && charge <= 100
                           ? std::optional<int>(static_cast<int>(std::lround(charge)))
                           : std::nullopt;
            break;
        }
        case kItemBatteryRuntime:
            m_runtime = item.Get_int() >= 0 ? std::optional<int>(item.Get_int()) : std::nullopt;
            break;
        case kItemMainsFailed:
            m_mainsFailed = item.Get_int() == 1;
            break;
        case kItemBatteryLow:
            m_batteryLow = item.Get_int() == 1;
            break;
        case kItemDisconnected:
            if (item.Get_int() == 0 || item.Get_int() == 1) {
                m_disconnected = item.Get_int();
                m_awaitReading = false;
            }
            break;
        default:
            return false;
    }
    return before.ToolTip() != ToolTip() || before.IconName() != IconName();
}

bool CTrayPower::SetServiceRunning(bool running) {
    const bool changed = running != m_serviceRunning;
    m_serviceRunning = running;
    if (changed) {
        m_answering = true;
        m_awaitReading = false;
        m_beatWatch.Restart();
    }
    if (changed && !running) {
        // What the stopped service said last is not the UPS's state for the
        // one that starts next, until that one says it.
        m_disconnected = -1;
    }
    return changed;
}

bool CTrayPower::TakeBeat(int beat, unsigned readingsHeard) {
    const CTrayPower before = *this;
    // The service beats only while its module tells no reading: a reading
    // is as much a sign of life.
    const bool read = readingsHeard != m_readingsHeard;
    if (beat >= 0) {
        m_beatWatch.Heard(beat);
    }
    if (read) {
        m_beatWatch.Alive();
    }
    if (m_serviceRunning && !m_answering && m_beatWatch.Answers()) {
        m_answering = true;
        // The UPS module publishes only what changed: a connection it
        // held before the hang is believed from its next reading on.
        m_awaitReading = m_disconnected == 0 && !read;
    } else if (read) {
        m_awaitReading = false;
    }
    m_readingsHeard = readingsHeard;
    return before.ToolTip() != ToolTip() || before.IconName() != IconName();
}

bool CTrayPower::CheckServiceAnswers() {
    if (!m_serviceRunning || !m_answering || m_beatWatch.Answers()) {
        return false;
    }
    m_answering = false;
    return true;
}

bool CTrayPower::SetCountdownLeft(std::optional<int> seconds) {
    const bool changed = seconds != m_countdownLeft;
    m_countdownLeft = seconds;
    return changed;
}

const char* CTrayPower::IconName() const {
    if (!m_serviceRunning || !m_answering || m_awaitReading || m_disconnected != 0) {
        return kTrayIconDisconnected;
    }
    if (m_batteryLow) {
        return kTrayIconBatteryLow;
    }
    return m_mainsFailed ? kTrayIconOnBattery : kTrayIconConnected;
}

std::string CTrayPower::RuntimeText(int seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%d h %02d min", seconds / 3600, seconds / 60 % 60);
    } else if (seconds >= 60) {
        std::snprintf(text, sizeof text, "%d min", seconds / 60);
    } else {
        std::snprintf(text, sizeof text, "%d s", seconds < 0 ? 0 : seconds);
    }
    return text;
}

std::string CTrayPower::ClockText(int seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    }
    return text;
}

std::string CTrayPower::ToolTip() const {
    std::string tip;
    if (!m_serviceRunning) {
        tip = TranslatedAgentText(kStrAgentTipNoService);
    } else if (!m_answering) {
        tip = TranslatedAgentText(kStrAgentTipServiceNoAnswer);
    } else if (m_disconnected < 0 || m_awaitReading) {
        tip = "Ampwarden";
    } else if (m_disconnected != 0) {
        tip = TranslatedAgentText(kStrAgentTipNoAnswer);
    } else {
        tip = TranslatedAgentText(m_batteryLow    ? kStrAgentTipBatteryLow
                                  : m_mainsFailed ? kStrAgentTipOnBattery
                                                  : kStrAgentTipOnMains);
        if (m_charge) {
            tip += ": " + std::to_string(*m_charge) + " %";
        }
        if (m_runtime) {
            tip += (m_charge ? ", " : ": ") +
                   FormatAgentText(kStrAgentTipRuntime, {RuntimeText(*m_runtime)});
        }
    }
    if (m_countdownLeft) {
        tip += "\n" + FormatAgentText(kStrAgentTipShutdownIn, {ClockText(*m_countdownLeft)});
    }
    return tip;
}
