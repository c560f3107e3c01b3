// The status panel's rules.
#include "statuspanelmodel.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "consolestrings.h"
#include "contracts/items.h"
#include "ovapi/localsystemtime.h"
#include "ovapi/numbertext.h"
#include "ovtranslate/translate.h"

namespace {

constexpr int kLinkRemote = 2;
constexpr int kPortAutomatic = 300;
constexpr int kPortUsb = 301;
constexpr int kPortUsbHid = 302;

long long SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Number(const std::optional<float>& value, int decimals, const char* unit) {
    return value ? FixedText(*value, decimals) + unit : "--";
}

// Items that come from a reading of the UPS.
bool IsStatus(UINT id) {
    return (id >= kItemInputVoltage && id <= kItemBatteryRuntime) ||
           (id >= kItemMainsFailed && id <= kItemOutputOff) || id == kItemReadings ||
           id == kItemBatteryNeedsReplacement;
}

int LocalNowOfDay() {
    return LocalTimeOfDay(std::time(nullptr));
}

std::string TimeOfDayText(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

}  // namespace

CStatusPanelModel::CStatusPanelModel(Clock clock, TimeOfDay timeOfDay)
    : m_clock(clock ? std::move(clock) : Clock(&SteadyMs)),
      m_beatWatch(m_clock),
      m_timeOfDay(timeOfDay ? std::move(timeOfDay) : TimeOfDay(&LocalNowOfDay)) {}

void CStatusPanelModel::Set(Picture picture, const char* file) {
    const int i = static_cast<int>(picture);
    m_files[i] = file;
    ++m_switches[i];
}

const std::string& CStatusPanelModel::File(Picture picture) const {
    return m_files[static_cast<int>(picture)];
}

int CStatusPanelModel::Switches(Picture picture) const {
    return m_switches[static_cast<int>(picture)];
}

void CStatusPanelModel::StartUp() {
    Set(Picture::kConnection, kPictureConnected);
    Set(Picture::kBattery, kPictureBatteryNormal);
    Set(Picture::kMains, kPictureMainsNormal);
}

std::string CStatusPanelModel::LinkText(int link, int port, const std::string& address) {
    if (link == kLinkRemote) {
        return "Remote:" + address;
    }
    if (port == kPortAutomatic) {
        return "Local:Auto";
    }
    if (port == kPortUsb) {
        return "Local:USB";
    }
    if (port == kPortUsbHid) {
        return "Local:USB HID";
    }
    return "Local:COM" + std::to_string(port);
}

bool CStatusPanelModel::FullRefresh(const CSettingsSnapshot& s) {
    m_link = LinkText(s.Int(kItemLink, 3), s.Int(kItemComm, kPortAutomatic),
                      s.Text(kItemIp, "127.0.0.1"));
    // The live values of the snapshot are the latest there are.
    for (int i = 0; i < s.Group().GetSize(); ++i) {
        TakeValue(s.Group().GetAt(i));
        TakeCondition(s.Group().GetAt(i));
    }
    if (m_resumed) {
        m_resumed = false;
        if (s.Int(kItemDisconnected, 0) == 1) {
            m_connectionSaid = true;
        }
    }
    if (!m_serviceRunning || !m_answering || !m_connectionSaid) {
        Set(Picture::kConnection, kPictureDisconnected);
        return true;
    }
    bool redraw = false;
    if (s.Has(kItemDisconnected)) {
        const int state = s.Int(kItemDisconnected);
        if (state == 0) {
            Set(Picture::kConnection, kPictureConnected);
            redraw = true;
        } else if (state == 1) {
            Set(Picture::kConnection, kPictureDisconnected);
            return true;
        }
    }
    if (s.Has(kItemBatteryLow)) {
        Set(Picture::kBattery,
            s.Int(kItemBatteryLow) == 1 ? kPictureBatteryLow : kPictureBatteryNormal);
    }
    if (s.Has(kItemMainsFailed)) {
        Set(Picture::kMains,
            s.Int(kItemMainsFailed) == 1 ? kPictureMainsFailed : kPictureMainsNormal);
    }
    return redraw;
}

void CStatusPanelModel::TakeValue(const COvfData& item) {
    switch (item.m_nID) {
        case kItemInputVoltage:
            m_live.inputVoltage = item.Get_float();
            break;
        case kItemOutputVoltage:
            m_live.outputVoltage = item.Get_float();
            break;
        case kItemOutputLoad:
            m_live.load = item.Get_float();
            break;
        case kItemBatteryCapacity:
            m_live.capacity = item.Get_float();
            break;
        case kItemInternalTemperature:
            m_live.temperature = item.Get_float();
            break;
        case kItemBatteryVoltage:
            m_live.batteryVoltage = item.Get_int();
            break;
        default:
            break;
    }
}

void CStatusPanelModel::TakeCondition(const COvfData& item) {
    Conditions& c = m_conditions;
    switch (item.m_nID) {
        case kItemOverloaded:
            c.overload = item.Get_int() == 1;
            break;
        case kItemOnBypass:
            c.bypass = item.Get_int() == 1;
            break;
        case kItemBoosting:
            c.boost = item.Get_int() == 1;
            break;
        case kItemBucking:
            c.buck = item.Get_int() == 1;
            break;
        case kItemUpsFailed:
            c.fault = item.Get_int() == 1;
            break;
        case kItemOutputOff:
            c.outputOff = item.Get_int() == 1;
            break;
        case kItemBatteryNeedsReplacement:
            c.replaceBattery = item.Get_int() == 1;
            break;
        case kItemUpsShutdownActive:
            c.shutdownActive = item.Get_int() == 1;
            break;
        case kItemTurnOffAt:
            c.turnOffAt = item.Get_int();
            break;
        default:
            break;
    }
}

CStatusPanelModel::Follow CStatusPanelModel::SetServiceRunning(bool running) {
    if (running == m_serviceRunning) {
        return Follow::kNothing;
    }
    m_serviceRunning = running;
    m_answering = true;
    m_resumed = false;
    m_beatWatch.Restart();
    if (!running) {
        m_connectionSaid = false;
        Set(Picture::kConnection, kPictureDisconnected);
        // The UPS's state is unknown until the service publishes it again.
        m_cached = 1;
        return Follow::kRedraw;
    }
    m_cached = -1;
    return Follow::kFullRefresh;
}

CStatusPanelModel::Follow CStatusPanelModel::CheckServiceAnswers() {
    if (!m_serviceRunning || !m_answering || m_beatWatch.Answers()) {
        return Follow::kNothing;
    }
    m_answering = false;
    m_connectionSaid = false;
    Set(Picture::kConnection, kPictureDisconnected);
    m_cached = 1;
    return Follow::kRedraw;
}

bool CStatusPanelModel::ConditionsAreReason() const {
    return !m_serviceRunning || !m_answering || m_files[0] == kPictureDisconnected;
}

std::string CStatusPanelModel::ConditionsText() const {
    if (!m_serviceRunning) {
        return TranslatedConsoleText(kStrServiceNotRunning);
    }
    if (!m_answering) {
        return TranslatedConsoleText(kStrServiceNoAnswer);
    }
    if (!m_connectionSaid) {
        return TranslatedConsoleText(kStrAwaitingService);
    }
    if (m_files[0] == kPictureDisconnected) {
        return TranslatedConsoleText(kStrUpsNoAnswer);
    }
    const Conditions& c = m_conditions;
    std::vector<std::string> parts;
    if (c.outputOff) {
        parts.emplace_back(TranslatedConsoleText(kStrConditionOutputOff));
    } else if (c.shutdownActive || c.turnOffAt >= 0) {
        // A time of day up to half a day ahead is to come; further is past.
        const int left = c.turnOffAt >= 0 ? (c.turnOffAt - m_timeOfDay() + 86400) % 86400 : -1;
        if (left >= 0 && left <= 43200) {
            parts.push_back(FormatText(TranslatedConsoleText(kStrConditionTurnOffAt),
                                       {TimeOfDayText(c.turnOffAt)}));
        } else if (c.shutdownActive) {
            parts.emplace_back(TranslatedConsoleText(kStrConditionTurnOffPending));
        }
    }
    if (c.overload) {
        parts.emplace_back(TranslatedConsoleText(kStrConditionOverload));
    }
    if (c.bypass) {
        parts.emplace_back(TranslatedConsoleText(kStrConditionBypass));
    }
    if (c.boost) {
        parts.emplace_back(TranslatedConsoleText(kStrConditionBoost));
    }
    if (c.buck) {
        parts.emplace_back(TranslatedConsoleText(kStrConditionBuck));
    }
    if (c.fault) {
        parts.emplace_back(TranslatedConsoleText(kStrConditionFault));
    }
    if (c.replaceBattery) {
        parts.emplace_back(TranslatedConsoleText(kStrConditionReplaceBattery));
    }
    std::string text;
    for (const std::string& part : parts) {
        text += text.empty() ? part : " \xC2\xB7 " + part;
    }
    return text;
}

CStatusPanelModel::Follow CStatusPanelModel::OnItem(const COvfData& item) {
    const UINT id = item.m_nID;
    if (id == kItemServiceBeat) {
        m_beatWatch.Heard(item.Get_int());
        if (m_serviceRunning && !m_answering) {
            m_answering = true;
            m_resumed = true;
            m_cached = -1;
            return Follow::kFullRefresh;
        }
        return Follow::kNothing;
    }
    if (id == kItemReadings) {
        // The service beats only while its module tells no reading. A
        // reading after a hang answers, and says the UPS answers too.
        m_beatWatch.Alive();
        if (m_serviceRunning && !m_answering) {
            m_answering = true;
            m_cached = -1;
        }
    }
    if (IsStatus(id)) {
        m_lastStatusMs = m_clock();
    }
    TakeValue(item);
    TakeCondition(item);
    // The service's first word on the UPS may come before its marker is
    // seen held again: the refresh then finds it in the channel. After a
    // hang the UPS module publishes only what changed: its next reading
    // count says the channel is the UPS's again.
    const bool said = m_connectionSaid;
    if ((id == kItemDisconnected || id == kItemReadings) && m_answering) {
        m_connectionSaid = true;
    }
    if (!said && id == kItemReadings && m_serviceRunning && m_answering) {
        return Follow::kFullRefresh;
    }
    if ((!m_serviceRunning || !m_answering) && id != kItemCmdQuit && id != kItemHelpChosen) {
        // A member that outlived the service may still send; the service's
        // own state stays "not running" until its marker is held again.
        return Follow::kNothing;
    }
    switch (id) {
        case kItemMainsFailed:
            Set(Picture::kMains, item.Get_int() == 1 ? kPictureMainsFailed : kPictureMainsNormal);
            return Follow::kNothing;
        case kItemBatteryLow:
            Set(Picture::kBattery,
                item.Get_int() == 1 ? kPictureBatteryLow : kPictureBatteryNormal);
            return Follow::kNothing;
        case kItemDisconnected: {
            const int state = item.Get_int();
            if (state == m_cached || (state != 0 && state != 1)) {
                return Follow::kNothing;
            }
            m_cached = state;
            if (state == 0) {
                Set(Picture::kConnection, kPictureConnected);
                return Follow::kFullRefresh;
            }
            Set(Picture::kConnection, kPictureDisconnected);
            return Follow::kRedraw;
        }
        case kItemLink:
        case kItemComm:
            return Follow::kRefreshLater;
        case kItemCmdQuit:
            return Follow::kQuit;
        case kItemHelpChosen:
            return Follow::kOpenManual;
        default:
            return Follow::kNothing;
    }
}

std::string CStatusPanelModel::InputText() const {
    return Number(m_live.inputVoltage, 1, " V");
}

std::string CStatusPanelModel::OutputText() const {
    return Number(m_live.outputVoltage, 1, " V");
}

std::string CStatusPanelModel::LoadText() const {
    return Number(m_live.load, 0, " %");
}

std::string CStatusPanelModel::BatteryText() const {
    return Number(m_live.capacity, 0, " %");
}

std::string CStatusPanelModel::BatteryVoltageText() const {
    return m_live.batteryVoltage ? std::to_string(*m_live.batteryVoltage) + " V" : "--";
}

std::string CStatusPanelModel::TemperatureText() const {
    return Number(m_live.temperature, 1,
                  " \xC2\xB0"
                  "C");
}

std::string CStatusPanelModel::LastStatusText() const {
    if (!m_lastStatusMs) {
        return TranslatedConsoleText(kStrLastStatusNever);
    }
    const long long seconds = std::max(0LL, (m_clock() - *m_lastStatusMs) / 1000);
    UINT id = kStrLastStatusSeconds;
    long long amount = seconds;
    if (seconds >= 7200) {
        id = kStrLastStatusHours;
        amount = seconds / 3600;
    } else if (seconds >= 120) {
        id = kStrLastStatusMinutes;
        amount = seconds / 60;
    }
    return CFormatString(TranslatedConsoleText(id), static_cast<int>(amount));
}
