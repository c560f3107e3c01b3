// The Prometheus text of the service.
#include "gwpublish/metricsmodel.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "contracts/items.h"
#include "gwwarn/warnchannel.h"
#include "ovapi/numbertext.h"

namespace {

struct Gauge {
    UINT item;
    const char* name;
    const char* help;
    double scale;  // percent to ratio: 0.01
};

constexpr Gauge kGauges[] = {
    {kItemBatteryCapacity, "ampwarden_battery_charge_ratio", "Battery charge, 0 to 1.", 0.01},
    {kItemBatteryRuntime, "ampwarden_battery_runtime_seconds",
     "Time the battery lasts at the present load.", 1},
    {kItemBatteryVoltage, "ampwarden_battery_voltage_volts", "Battery voltage.", 1},
    {kItemInputVoltage, "ampwarden_input_voltage_volts", "Input (mains) voltage.", 1},
    {kItemInputFrequency, "ampwarden_input_frequency_hertz", "Input (mains) frequency.", 1},
    {kItemOutputVoltage, "ampwarden_output_voltage_volts", "Output voltage.", 1},
    {kItemOutputFrequency, "ampwarden_output_frequency_hertz", "Output frequency.", 1},
    {kItemOutputLoad, "ampwarden_output_load_ratio", "Output load, 0 to 1 of the rating.", 0.01},
    {kItemInternalTemperature, "ampwarden_temperature_celsius", "UPS internal temperature.", 1},
};

struct Flag {
    UINT item;
    const char* flag;
};

constexpr Flag kFlags[] = {
    {kItemMainsFailed, "on_battery"},
    {kItemBatteryLow, "battery_low"},
    {kItemOnBypass, "bypass"},
    {kItemUpsFailed, "failed"},
    {kItemSelfTestRunning, "self_test"},
    {kItemUpsShutdownActive, "shutdown_active"},
    {kItemBeeperOn, "beeper"},
    {kItemDisconnected, "disconnected"},
    {kItemOverloaded, "overload"},
    {kItemBoosting, "boost"},
    {kItemBucking, "buck"},
    {kItemOutputOff, "output_off"},
    {kItemBatteryNeedsReplacement, "replace_battery"},
};

// The channels' names in the labels.
const char* ChannelLabel(int code) {
    switch (code) {
        case kChannelPager:
            return "pager";
        case kChannelSms:
            return "sms";
        case kChannelEmail:
            return "email";
        case kChannelSound:
            return "sound";
        case kChannelNetMessage:
            return "netmsg";
        case kChannelPopup:
            return "popup";
        case kChannelVoice:
            return "telephone";
        case kChannelWebhook:
            return "webhook";
        case kChannelCommand:
            return "command";
        default:
            return "other";
    }
}

double ValueOf(const COvfData& v) {
    return v.GetKind() == COvfData::kFloat ? static_cast<double>(v.Get_float())
                                           : static_cast<double>(v.Get_int());
}

std::string Number(double value) {
    return FixedText(value, 3);
}

void Head(std::string& out, const char* name, const char* help, const char* type) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// The process's own metrics, as Prometheus' client libraries name them.
void ProcessMetrics(std::string& out) {
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 2));
        std::string f[24];
        for (std::string& x : f) {
            fields >> x;
        }
        // After the name: state(0) ... utime(11) stime(12) ... starttime(19) vsize(20) rss(21).
        const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
        const double cpu = (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / ticks;
        Head(out, "process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
             "counter");
        out += "process_cpu_seconds_total " + Number(cpu) + "\n";
        Head(out, "process_virtual_memory_bytes", "Virtual memory size in bytes.", "gauge");
        out += "process_virtual_memory_bytes " + f[20] + "\n";
        Head(out, "process_resident_memory_bytes", "Resident memory size in bytes.", "gauge");
        out += "process_resident_memory_bytes " +
               std::to_string(std::atoll(f[21].c_str()) * sysconf(_SC_PAGESIZE)) + "\n";
        std::ifstream uptimeFile("/proc/uptime");
        double uptime = 0;
        uptimeFile >> uptime;
        const double started =
            static_cast<double>(std::time(nullptr)) - uptime + std::atof(f[19].c_str()) / ticks;
        Head(out, "process_start_time_seconds",
             "Start time of the process since unix epoch in seconds.", "gauge");
        out += "process_start_time_seconds " + Number(started) + "\n";
    }
    int fds = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(dir)) {
            fds += e->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
        --fds;  // the directory's own
    }
    Head(out, "process_open_fds", "Number of open file descriptors.", "gauge");
    out += "process_open_fds " + std::to_string(fds) + "\n";
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        Head(out, "process_max_fds", "Maximum number of open file descriptors.", "gauge");
        out += "process_max_fds " + std::to_string(limit.rlim_cur) + "\n";
    }
}

}  // namespace

std::string MetricLabelValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

CMetricsModel::CMetricsModel(std::string host, std::string ups, std::map<int, MqttEventName> events)
    : m_labels("ups=\"" + MetricLabelValue(ups) + "\",host=\"" + MetricLabelValue(host) + "\""),
      m_events(std::move(events)) {}

void CMetricsModel::Start(const COvfDataGroup& stored) {
    for (int i = 0; i < stored.GetSize(); ++i) {
        const UINT id = stored.GetID(i);
        if (id != kItemCountdownOwner && id != kItemCountdownLeft) {
            Take(stored.GetAt(i));
        }
    }
}

void CMetricsModel::Take(const COvfData& item) {
    std::lock_guard<std::mutex> lock(m_lock);
    const UINT id = item.m_nID;
    switch (id) {
        case kItemEventWarned:
            ++m_eventCounts[item.Get_int()];
            return;
        case kItemWarnResultCode:
            m_resultCode = item.Get_int();
            return;
        case kItemWarnResultChannel:
            m_resultChannel = item.Get_int();
            return;
        case kItemWarnResult:
            // The result group ends with this item.
            if (m_resultChannel >= 0 && m_resultCode >= 0) {
                Warned& w = m_warnings[m_resultChannel];
                (m_resultCode == 0 ? w.sent : w.failed) += 1;
            }
            m_resultChannel = m_resultCode = -1;
            return;
        case kItemCountdownOwner:
            m_countdownEvent = item.Get_int();
            if (m_countdownEvent <= 0) {
                m_countdownLeft = -1;
            }
            return;
        case kItemCountdownLeft:
            m_countdownLeft = item.Get_int();
            m_countdownAt = std::chrono::steady_clock::now();
            return;
        default:
            break;
    }
    m_values[id] = item;
}

std::string CMetricsModel::Render() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string out;
    for (const Gauge& g : kGauges) {
        auto it = m_values.find(g.item);
        if (it == m_values.end()) {
            continue;
        }
        Head(out, g.name, g.help, "gauge");
        out += std::string(g.name) + "{" + m_labels + "} " + Number(ValueOf(it->second) * g.scale) +
               "\n";
    }
    Head(out, "ampwarden_ups_status", "1 when the UPS's condition holds.", "gauge");
    for (const Flag& f : kFlags) {
        auto it = m_values.find(f.item);
        if (it != m_values.end()) {
            out += "ampwarden_ups_status{" + m_labels + ",flag=\"" + f.flag + "\"} " +
                   std::to_string(it->second.Get_int() == 1 ? 1 : 0) + "\n";
        }
    }
    Head(out, "ampwarden_events_total", "Events begun since the service started, by event.",
         "counter");
    for (const auto& [event, count] : m_eventCounts) {
        auto name = m_events.find(event);
        out += "ampwarden_events_total{" + m_labels + ",event=\"" + std::to_string(event) +
               "\",name=\"" +
               MetricLabelValue(name != m_events.end() ? name->second.name : std::string()) +
               "\"} " + std::to_string(count) + "\n";
    }
    Head(out, "ampwarden_warnings_total",
         "Warnings delivered since the service started, by channel and result.", "counter");
    for (const auto& [channel, w] : m_warnings) {
        const std::string labels =
            m_labels + ",channel=\"" + ChannelLabel(channel) + "\",result=\"";
        out += "ampwarden_warnings_total{" + labels + "sent\"} " + std::to_string(w.sent) + "\n";
        out +=
            "ampwarden_warnings_total{" + labels + "failed\"} " + std::to_string(w.failed) + "\n";
    }
    long long left = 0;
    if (m_countdownEvent > 0 && m_countdownLeft >= 0) {
        const auto gone = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::steady_clock::now() - m_countdownAt)
                              .count();
        left = std::max<long long>(0, m_countdownLeft - gone);
    }
    Head(out, "ampwarden_countdown_active", "1 while a shutdown countdown runs.", "gauge");
    out += "ampwarden_countdown_active{" + m_labels + "} " +
           std::to_string(m_countdownEvent > 0 ? 1 : 0) + "\n";
    Head(out, "ampwarden_countdown_seconds", "Seconds left of the running shutdown countdown.",
         "gauge");
    out += "ampwarden_countdown_seconds{" + m_labels + "} " + std::to_string(left) + "\n";
    ProcessMetrics(out);
    return out;
}
