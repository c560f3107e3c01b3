// The simulated UPS's state machine.
#include "upssimmodel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "ovapi/numbertext.h"

namespace {

constexpr double kLowPercent = 20;
constexpr double kRatedFrequency = 50.0;
constexpr double kNominalVoltage = 230.0;
// The mains voltage while a line-interactive UPS boosts a sag or bucks a
// surge back to its nominal output.
constexpr double kSagVoltage = 196.0;
constexpr double kSurgeVoltage = 262.0;
// The number fields of the Q1 reply, in order, as the control language names them.
constexpr const char* kQ1FieldNames[] = {"input",     "fault",   "output",     "load",
                                         "frequency", "battery", "temperature"};
static_assert(std::size(kQ1FieldNames) == CUpsSimModel::kQ1Fields);

// The protocol's fixed-width identity fields: cut or padded with blanks.
std::string Field(const std::string& text, std::size_t width) {
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    return field;
}

bool AllDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

double UpsSimDelaySeconds(const std::string& field) {
    if (field.size() == 2 && field[0] == '.' && field[1] >= '2' && field[1] <= '9') {
        return (field[1] - '0') * 6.0;
    }
    if (field.size() == 2 && AllDigits(field)) {
        const int minutes = std::atoi(field.c_str());
        if (minutes >= 1 && minutes <= 10) {
            return minutes * 60.0;
        }
    }
    return -1;
}

bool ParseUpsSimKind(const std::string& text, UpsSimKind& kind) {
    if (text == "online") {
        kind = UpsSimKind::kOnline;
    } else if (text == "line-interactive") {
        kind = UpsSimKind::kLineInteractive;
    } else if (text == "standby") {
        kind = UpsSimKind::kStandby;
    } else {
        return false;
    }
    return true;
}

CUpsSimModel::CUpsSimModel(UpsSimKind kind) : m_kind(kind) {}

double CUpsSimModel::InputVoltage() const {
    if (!m_mainsOk) {
        return 0.0;
    }
    if (m_boost) {
        return kSagVoltage;
    }
    if (m_buck) {
        return kSurgeVoltage;
    }
    return kNominalVoltage;
}

bool CUpsSimModel::OnBattery() const {
    return m_outputOn && (!m_mainsOk || m_test != Test::kNone);
}

bool CUpsSimModel::BatteryLow() const {
    return m_forcedLow || m_charge < kLowPercent;
}

void CUpsSimModel::Event(const std::string& text) {
    m_events.push_back(text);
}

std::vector<std::string> CUpsSimModel::TakeEvents() {
    std::vector<std::string> events;
    events.swap(m_events);
    return events;
}

std::string CUpsSimModel::Q1() const {
    const double input = InputVoltage();
    const double output = m_outputOn ? kNominalVoltage : 0.0;
    const int load = !m_outputOn ? 0 : (m_overload ? 112 : 23);
    const double frequency = m_mainsOk ? kRatedFrequency : 0.0;
    double battery = 21.0 + 6.0 * m_charge / 100.0;
    if (OnBattery()) {
        battery -= 0.6;  // the voltage sags under load
    }
    const double temperature = m_overheat ? 68.0 : 25.0;
    char bits[9];
    bits[0] = m_mainsOk ? '0' : '1';
    bits[1] = BatteryLow() ? '1' : '0';
    // On battery there are no mains to pass on or to regulate: the inverter
    // makes the output.
    const bool bit5 = m_mainsOk && m_outputOn && (m_bypass || m_boost || m_buck);
    bits[2] = bit5 ? '1' : '0';
    bits[3] = m_fault ? '1' : '0';
    bits[4] = m_kind == UpsSimKind::kOnline ? '0' : '1';
    bits[5] = m_test != Test::kNone ? '1' : '0';
    bits[6] = m_shutdownActive ? '1' : '0';
    bits[7] = m_beeper ? '1' : '0';
    bits[8] = '\0';
    char field[kQ1Fields][16];
    CFormat(field[0], sizeof field[0], "%05.1f", input);
    CFormat(field[1], sizeof field[1], "%05.1f", input);
    CFormat(field[2], sizeof field[2], "%05.1f", output);
    CFormat(field[3], sizeof field[3], "%03d", load);
    CFormat(field[4], sizeof field[4], "%04.1f", frequency);
    CFormat(field[5], sizeof field[5], "%04.1f", battery);
    CFormat(field[6], sizeof field[6], "%04.1f", temperature);
    std::string reply = "(";
    for (std::size_t i = 0; i < kQ1Fields; ++i) {
        reply += m_fieldText[i].empty() ? field[i] : m_fieldText[i];
        reply += ' ';
    }
    return reply + bits + "\r";
}

std::string CUpsSimModel::Identity() const {
    const char* model = m_kind == UpsSimKind::kOnline            ? "SIM-ONLINE"
                        : m_kind == UpsSimKind::kLineInteractive ? "SIM-LINE"
                                                                 : "SIM-STBY";
    return "#" + Field("UPSSIM", 15) + " " + Field(model, 10) + " " + Field("1.0", 10) + "\r";
}

void CUpsSimModel::StartShutdown(double delaySeconds, double restoreSeconds, bool stayOff) {
    m_shutdownLeft = delaySeconds;
    m_stayOff = stayOff;
    m_restoreAfter = restoreSeconds;
    m_restoreLeft = -1;
    m_shutdownActive = true;
    m_mainsFailedWhileOff = false;
}

void CUpsSimModel::OutputBack(const char* why) {
    m_outputOn = true;
    m_shutdownActive = false;
    m_shutdownLeft = -1;
    m_restoreLeft = -1;
    m_restoreAfter = -1;
    m_stayOff = false;
    Event(std::string("output on (") + why + ")");
}

std::string CUpsSimModel::Handle(const std::string& request) {
    if (m_unplugged) {
        return std::string();
    }
    std::string reply = m_echo ? request + "\r" : std::string();
    if (request == "Q1") {
        return reply + Q1();
    }
    if (request == "F") {
        return reply + "#230.0 004 024.0 50.0\r";
    }
    if (request == "I") {
        return reply + Identity();
    }
    if (request == "T" || request == "TL" ||
        (request.size() == 3 && request[0] == 'T' && AllDigits(request.substr(1)))) {
        if (request == "T") {
            m_test = Test::kTimed;
            m_testLeft = 10;
        } else if (request == "TL") {
            m_test = Test::kUntilLow;
        } else {
            const int minutes = std::atoi(request.c_str() + 1);
            if (minutes < 1) {
                return reply + request + "\r";
            }
            m_test = Test::kTimed;
            m_testLeft = minutes * 60.0;
        }
        Event("test started " + request);
        return reply;
    }
    if (request == "CT") {
        if (m_test != Test::kNone) {
            m_test = Test::kNone;
            Event("test cancelled");
        }
        return reply;
    }
    if (request == "Q") {
        m_beeper = !m_beeper;
        Event(m_beeper ? "beeper on" : "beeper off");
        return reply;
    }
    if (request == "C") {
        if (m_shutdownActive) {
            Event("shutdown cancelled");
            if (!m_outputOn) {
                OutputBack("cancel");
            }
            m_shutdownActive = false;
            m_shutdownLeft = -1;
            m_stayOff = false;
        }
        return reply;
    }
    if (request.size() >= 3 && request[0] == 'S') {
        const std::string delay = request.substr(1, 2);
        const double seconds = UpsSimDelaySeconds(delay);
        double restore = -1;
        bool stayOff = false;
        bool valid = seconds >= 0;
        if (valid && request.size() > 3) {
            const std::string tail = request.substr(3);
            valid = tail.size() == 5 && tail[0] == 'R' && AllDigits(tail.substr(1));
            if (valid) {
                restore = std::atoi(tail.c_str() + 1) * 60.0;
                stayOff = restore == 0;
                if (stayOff) {
                    restore = -1;
                }
            }
        }
        if (valid) {
            StartShutdown(seconds, restore, stayOff);
            Event("shutdown in " + std::to_string(static_cast<int>(seconds)) + " s" +
                  (stayOff ? std::string(", stay off")
                   : restore >= 0
                       ? ", restore after " + std::to_string(static_cast<int>(restore)) + " s"
                       : std::string()));
            return reply;
        }
    }
    // Not a request of the protocol: echoed back.
    return reply + request + "\r";
}

std::vector<std::string> CUpsSimModel::Receive(const char* bytes, std::size_t length) {
    std::vector<std::string> replies;
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\r') {
            std::string reply = Handle(m_request);
            m_request.clear();
            if (!reply.empty()) {
                replies.push_back(std::move(reply));
            }
        } else if (bytes[i] != '\n' && m_request.size() < kMaxRequest) {
            m_request += bytes[i];
        }
    }
    return replies;
}

std::vector<std::string> CUpsSimModel::ControlLine(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    std::string error;
    if (line.empty() || Control(line, error)) {
        return {};
    }
    std::vector<std::string> said{"error: " + error};
    if (error.rfind("unknown command", 0) == 0) {
        for (const std::string& help : ControlHelp()) {
            said.push_back("  " + help);
        }
    }
    return said;
}

std::vector<std::string> TakeLines(std::string& pending) {
    std::vector<std::string> lines;
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        lines.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    return lines;
}

bool CUpsSimModel::Control(const std::string& command, std::string& error) {
    std::istringstream in(command);
    std::string word;
    std::string arg;
    in >> word >> arg;
    auto onOff = [&](bool& flag, const char* name) {
        if (arg != "on" && arg != "off") {
            error = std::string("expected on or off after ") + name;
            return false;
        }
        flag = arg == "on";
        Event(std::string(name) + " " + arg);
        return true;
    };
    if (word == "mains" && arg == "fail") {
        if (m_mainsOk) {
            m_mainsOk = false;
            if (!m_outputOn) {
                m_mainsFailedWhileOff = true;
            }
            Event("mains failed");
        }
        return true;
    }
    if (word == "mains" && arg == "restore") {
        if (!m_mainsOk) {
            m_mainsOk = true;
            Event("mains restored");
            if (!m_outputOn && m_shutdownLeft < 0 && m_restoreAfter < 0 && !m_stayOff) {
                OutputBack("mains returned");
            }
        }
        return true;
    }
    if (word == "battery" && (arg == "low" || arg == "normal")) {
        m_forcedLow = arg == "low";
        if (!m_forcedLow && m_charge < kLowPercent) {
            m_charge = 100;
        }
        Event("battery " + arg);
        return true;
    }
    if (word == "overload") {
        return onOff(m_overload, "overload");
    }
    if (word == "overheat") {
        return onOff(m_overheat, "overheat");
    }
    if (word == "bypass") {
        if (m_kind != UpsSimKind::kOnline) {
            error = "only an on-line UPS has a bypass (upssim --type online)";
            return false;
        }
        return onOff(m_bypass, "bypass");
    }
    if (word == "boost" || word == "buck") {
        if (m_kind == UpsSimKind::kOnline) {
            error = "an on-line UPS does not " + word + " (upssim --type line-interactive)";
            return false;
        }
        bool& flag = word == "boost" ? m_boost : m_buck;
        if (!onOff(flag, word == "boost" ? "boost" : "buck")) {
            return false;
        }
        // The mains sag or surge, never both at once.
        if (flag) {
            (word == "boost" ? m_buck : m_boost) = false;
        }
        return true;
    }
    if (word == "fault") {
        return onOff(m_fault, "fault");
    }
    if (word == "echo") {
        return onOff(m_echo, "echo");
    }
    if (word == "unplug" || word == "replug") {
        m_unplugged = word == "unplug";
        Event(word == "unplug" ? "unplugged" : "replugged");
        return true;
    }
    if (word == "drain" || word == "charge") {
        const char* end = nullptr;
        const double value = CTextToDouble(arg.c_str(), &end);
        if (arg.empty() || end == nullptr || *end != '\0' || value < 0 ||
            (word == "charge" && value > 100)) {
            error = "expected a number after " + word;
            return false;
        }
        (word == "drain" ? m_drainPerSecond : m_charge) = value;
        return true;
    }
    if (word == "field") {
        std::string value;
        in >> value;
        const auto named = std::find(std::begin(kQ1FieldNames), std::end(kQ1FieldNames), arg);
        if (named == std::end(kQ1FieldNames) || value.empty()) {
            error =
                "expected a field (input, fault, output, load, frequency, battery, "
                "temperature) and its text, or real";
            return false;
        }
        m_fieldText[static_cast<std::size_t>(named - std::begin(kQ1FieldNames))] =
            value == "real" ? std::string() : value;
        Event("field " + arg + " " + value);
        return true;
    }
    if (word == "status") {
        Event(Describe());
        return true;
    }
    error = "unknown command: " + command;
    return false;
}

std::vector<std::string> CUpsSimModel::ControlHelp() {
    return {
        "mains fail            the mains fail: the UPS runs on battery",
        "mains restore         the mains return",
        "battery low           the battery reads low whatever its charge",
        "battery normal        the battery reads by its charge again (recharged when low)",
        "overload on|off       the load is above the rating (112 %) or back to 23 %",
        "overheat on|off       the UPS is hot (68 C) or back to 25 C",
        "bypass on|off         an on-line UPS runs its load on the bypass",
        "boost on|off          a line-interactive or standby UPS boosts sagging mains",
        "buck on|off           a line-interactive or standby UPS bucks surging mains",
        "fault on|off          the UPS reports a failure",
        "unplug                the cable is pulled: no answers",
        "replug                the cable is back",
        "echo on|off           every request is echoed before its reply",
        "drain PERCENT         battery drain on battery, in percent a second (0.5)",
        "charge PERCENT        set the battery charge",
        "field NAME TEXT       the Q1 number field NAME (input fault output load frequency "
        "battery temperature) reads TEXT, such as 99999; TEXT real: its value again",
        "status                print the state",
        "quit                  end the simulator",
    };
}

void CUpsSimModel::Advance(double seconds) {
    if (seconds <= 0) {
        return;
    }
    if (OnBattery()) {
        m_charge = std::max(0.0, m_charge - m_drainPerSecond * seconds);
        if (m_charge <= 0) {
            m_outputOn = false;
            m_test = Test::kNone;
            m_mainsFailedWhileOff = true;
            Event("output off (battery exhausted)");
        }
    } else if (m_mainsOk && m_charge < 100) {
        m_charge = std::min(100.0, m_charge + m_drainPerSecond * seconds / 4);
    }
    if (m_test == Test::kTimed) {
        m_testLeft -= seconds;
        if (m_testLeft <= 0) {
            m_test = Test::kNone;
            Event("test finished");
        }
    } else if (m_test == Test::kUntilLow && BatteryLow()) {
        m_test = Test::kNone;
        Event("test finished (battery low)");
    }
    if (m_shutdownLeft >= 0) {
        m_shutdownLeft -= seconds;
        if (m_shutdownLeft <= 0) {
            m_shutdownLeft = -1;
            m_outputOn = false;
            m_test = Test::kNone;
            m_mainsFailedWhileOff = !m_mainsOk;
            Event("output off (shutdown)");
            if (m_restoreAfter >= 0) {
                m_restoreLeft = m_restoreAfter;
            }
        }
    } else if (!m_outputOn && m_restoreLeft >= 0) {
        m_restoreLeft -= seconds;
        if (m_restoreLeft <= 0 && m_mainsOk) {
            OutputBack("restore time");
        }
    }
}

std::string CUpsSimModel::Describe() const {
    char line[200];
    CFormat(line, sizeof line,
            "state: type=%s mains=%s output=%s test=%s shutdown=%s charge=%.1f battery=%s%s",
            m_kind == UpsSimKind::kOnline            ? "online"
            : m_kind == UpsSimKind::kLineInteractive ? "line-interactive"
                                                     : "standby",
            m_mainsOk ? "ok" : "failed", m_outputOn ? "on" : "off",
            m_test == Test::kNone ? "none" : (m_test == Test::kTimed ? "timed" : "untillow"),
            m_shutdownActive ? "active" : "none", m_charge, BatteryLow() ? "low" : "normal",
            m_unplugged ? " unplugged" : "");
    return line;
}
