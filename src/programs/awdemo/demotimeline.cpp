// The demo's timeline.
#include "demotimeline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "contracts/events.h"
#include "contracts/items.h"
#include "crisis/crisisconditions.h"
#include "crisis/powerattempt.h"
#include "eventdb/eventtable.h"
#include "eventdb/eventtypetable.h"
#include "gwwarn/warnresultlog.h"
#include "ovdb/dbsettings.h"
#include "ovdb/ovdb.h"

namespace {

constexpr int kPollMs = 250;

struct Indication {
    UINT item;
    const char* on;
    const char* off;
};

const Indication kIndications[] = {
    {kItemMainsFailed, "mains FAILED: running on battery", "mains normal"},
    {kItemBatteryLow, "battery LOW", "battery normal"},
    {kItemOnBypass, "on bypass", "bypass off"},
    {kItemUpsFailed, "UPS FAULT", "UPS fault cleared"},
    {kItemSelfTestRunning, "self-test running", "self-test over"},
    {kItemUpsShutdownActive, "UPS shutdown under way", "UPS shutdown over"},
    {kItemDisconnected, "UPS DISCONNECTED", "UPS connected"},
};

std::string ReadFrom(const std::string& file, std::size_t& offset) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return "";
    }
    in.seekg(0, std::ios::end);
    std::size_t size = static_cast<std::size_t>(in.tellg());
    if (size < offset) {
        offset = 0;  // the file was replaced
    }
    if (size == offset) {
        return "";
    }
    in.seekg(static_cast<std::streamoff>(offset));
    std::string text(size - offset, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Only whole lines; the rest waits for the next poll.
    std::size_t end = text.rfind('\n');
    if (end == std::string::npos) {
        return "";
    }
    text.resize(end + 1);
    offset += text.size();
    return text;
}

}  // namespace

CDemoTimeline::CDemoTimeline(Options options)
    : m_options(std::move(options)), m_start(std::chrono::steady_clock::now()) {}

CDemoTimeline::~CDemoTimeline() {
    Stop();
    LeaveEngine();
}

void CDemoTimeline::Print(const std::string& line) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    std::lock_guard<std::mutex> guard(m_printLock);
    std::printf("[%3d:%04.1f] %s\n", static_cast<int>(seconds) / 60,
                seconds - 60 * (static_cast<int>(seconds) / 60), line.c_str());
    std::fflush(stdout);
}

bool CDemoTimeline::Start(const char* channel) {
    COvDB db;
    std::vector<EventTypeName> names;
    if (ConnectConfigured(db) != 0 && CEventTypeTable(db).Names(&names)) {
        for (EventTypeName& name : names) {
            m_eventNames[name.eventId] = std::move(name.desc);
        }
    }
    if (m_options.netMessagePort > 0) {
        m_udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_options.netMessagePort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_udp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(m_udp);
            m_udp = -1;
        }
    }
    for (const auto& [file, label] : m_options.follow) {
        m_followOffsets[file] = 0;
    }
    if (InitEngine(channel, CUIntArray(), nullptr, 0, 1024, 128) == 0) {
        return false;
    }
    m_running = true;
    m_poller = std::thread([this] {
        while (m_running) {
            Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    });
    return true;
}

void CDemoTimeline::Stop() {
    m_running = false;
    if (m_poller.joinable()) {
        m_poller.join();
    }
    if (m_udp >= 0) {
        close(m_udp);
        m_udp = -1;
    }
}

std::string CDemoTimeline::EventName(int event) {
    auto it = m_eventNames.find(event);
    return std::to_string(event) + (it != m_eventNames.end() ? " \"" + it->second + "\"" : "");
}

void CDemoTimeline::Changed() {
    m_changed.notify_all();
}

bool CDemoTimeline::WaitFor(const std::function<bool(const State&)>& pred, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return pred(m_state); });
}

void CDemoTimeline::OnReceive(COvfDataGroup* group, UINT) {
    COvfDataGroup stored;
    GetData(stored);
    std::lock_guard<std::mutex> lock(m_lock);
    for (int i = 0; i < group->GetSize(); ++i) {
        const UINT id = group->GetID(i);
        const COvfData& item = group->GetAt(i);
        bool indication = false;
        for (const Indication& ind : kIndications) {
            if (ind.item != id) {
                continue;
            }
            indication = true;
            int value = item.Get_int();
            auto last = m_indications.find(id);
            if (last == m_indications.end() || last->second != value) {
                // The service's start-up values are "normal" before the UPS
                // is read; only changes after that are news.
                if (last != m_indications.end() || value != 0 || id == kItemDisconnected) {
                    Print(std::string("UPS     ") + (value != 0 ? ind.on : ind.off));
                }
                m_indications[id] = value;
            }
            if (id == kItemDisconnected) {
                m_state.connected = value;
            } else if (id == kItemMainsFailed) {
                m_state.mainsFailed = value;
            }
        }
        if (indication) {
            continue;
        }
        if (id == kItemInputVoltage || id == kItemBatteryCapacity) {
            float value = item.Get_float();
            float& last = id == kItemInputVoltage ? m_lastVoltage : m_lastCapacity;
            float step = id == kItemInputVoltage ? 20.0f : 10.0f;
            if (value - last >= step || last - value >= step) {
                char text[96];
                std::snprintf(text, sizeof text, "UPS     %s %.0f %s",
                              id == kItemInputVoltage ? "input" : "battery", value,
                              id == kItemInputVoltage ? "V" : "%");
                Print(text);
                last = value;
            }
        } else if (id == kItemEventWarned) {
            int event = item.Get_int();
            Print("warned  event " + EventName(event) + " was warned (item 259)");
            m_state.warned.push_back(event);
            if (m_countdownEvent >= 0 &&
                static_cast<UINT>(event) == ClearingEventOf(static_cast<UINT>(m_countdownEvent))) {
                Print("countdown CANCELLED: " + EventName(event));
                m_countdownEvent = -1;
            }
        } else if (std::any_of(CrisisConditions().begin(), CrisisConditions().end(),
                               [id](const CrisisCondition& c) { return c.startTimeItem == id; })) {
            for (const CrisisCondition& c : CrisisConditions()) {
                if (c.startTimeItem != id) {
                    continue;
                }
                int delay = stored.GetIndex(c.delayItem);
                int seconds = delay >= 0 ? c.DelaySeconds(stored.GetAt(delay).Get_UINT()) : 0;
                m_countdownEvent = static_cast<int>(c.event);
                m_countdownEnd = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
                m_lastShown = -1;
                Print("countdown STARTED for " + EventName(static_cast<int>(c.event)) +
                      ": the computer shuts down in " + std::to_string(seconds) + " s (item " +
                      std::to_string(id) + ")");
                ++m_state.countdowns;
            }
        } else if (id == kItemShutdownRefused && item.Get_int() == 1) {
            Print("countdown REFUSED by the user (item 1084)");
            m_countdownEvent = -1;
        } else if (id == kItemCmdUpsTurnOff) {
            m_countdownEvent = -1;
            Print("service tells the UPS to turn off (item 770 = " +
                  std::to_string(item.Get_int()) + ")");
        } else if (id == kItemCmdUpsSelfTest) {
            Print("service asks the UPS for a self-test (item 769)");
        } else if (id == kItemPowerAttempt) {
            PowerAttempt attempt;
            if (ReadPowerAttempt(item, attempt)) {
                Print("users   told: " +
                      std::string(attempt.action == PowerAction::kPowerOff ? "power-off"
                                                                           : "hibernation") +
                      " request " + std::to_string(attempt.attempt) +
                      (attempt.accepted ? " accepted" : " REFUSED") + " (item 1820)");
            }
        } else if (id == kItemWarnResult) {
            int from = group->GetIndex(kItemWarnResultFrom);
            int text = group->GetIndex(kItemWarnResultText);
            Print(std::string("pop-up  ") + (from >= 0 ? group->GetAt(from).Get_string() : "") +
                  ": " + (text >= 0 ? group->GetAt(text).Get_string() : ""));
        } else if (id == kItemCmdQuit) {
            Print("service quits (item 2048)");
            m_state.quit = true;
        }
    }
    Changed();
}

void CDemoTimeline::Poll() {
    PollEvents();
    PollResultLog();
    PollPowerFile();
    PollFollowed();
    PollNetMessages();
    CountdownTick();
}

void CDemoTimeline::PollEvents() {
    static thread_local COvDB db;
    static thread_local bool connected = false;
    if (!connected) {
        connected = ConnectConfigured(db) != 0;
        if (!connected) {
            return;
        }
    }
    // A page at a time, so that a burst of events is printed whole.
    constexpr int kPage = 500;
    CEventTable events(db);
    std::vector<EventRow> rows;
    do {
        if (!events.After(m_lastEventId, std::nullopt, kPage, &rows)) {
            return;
        }
        for (const EventRow& row : rows) {
            m_lastEventId = row.id;
            Print("T_Event recorded " + std::to_string(row.eventId) + " \"" + row.memo + "\"");
        }
    } while (rows.size() == static_cast<std::size_t>(kPage));
}

void CDemoTimeline::PollResultLog() {
    std::vector<CWarnResultLog::Record> records = CWarnResultLog(m_options.resultLog).Read();
    if (records.size() < m_resultRecords) {
        m_resultRecords = 0;
    }
    for (std::size_t i = m_resultRecords; i < records.size(); ++i) {
        const CWarnResultLog::Record& r = records[i];
        std::string line = "result  [" + std::string(r.result == 0 ? "sent" : "FAILED") + "] " +
                           r.from + ": " + r.text;
        if (!r.status.empty()) {
            line += " (" + r.status + ")";
        }
        Print(line);
    }
    m_resultRecords = records.size();
}

void CDemoTimeline::PollPowerFile() {
    std::string text = ReadFrom(m_options.powerFile, m_powerOffset);
    std::istringstream lines(text);
    std::string line;
    int added = 0;
    while (std::getline(lines, line)) {
        Print("POWER   the power-off tool asked for: " + line +
              "   (recorded only: nothing was switched off)");
        ++added;
    }
    if (added > 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_state.powerRequests += added;
        m_countdownEvent = -1;
        Changed();
    }
}

void CDemoTimeline::PollFollowed() {
    for (const auto& [file, label] : m_options.follow) {
        std::size_t& offset = m_followOffsets[file];
        if (IsWatchLog(file)) {
            PollWatchLog(file, label, offset);
            continue;
        }
        std::string text = ReadFrom(file, offset);
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty()) {
                Print(label + line);
            }
        }
    }
}

bool CDemoTimeline::IsWatchLog(const std::string& file) {
    return file.size() > 4 && file.compare(file.size() - 4, 4, ".log") == 0;
}

// A watch-log file holds messages each after a "[YYYY-MM-DD,HH:MM:SS]:"
// stamp, with or without a line feed; a message is complete when the next
// stamp follows or nothing was added for a poll.
void CDemoTimeline::PollWatchLog(const std::string& file, const std::string& label,
                                 std::size_t& offset) {
    std::ifstream in(file, std::ios::binary);
    std::string added;
    if (in) {
        in.seekg(0, std::ios::end);
        std::size_t size = static_cast<std::size_t>(in.tellg());
        if (size > offset) {
            in.seekg(static_cast<std::streamoff>(offset));
            added.resize(size - offset);
            in.read(added.data(), static_cast<std::streamsize>(added.size()));
            offset = size;
        }
    }
    std::string& pending = m_watchPending[file];
    pending += added;
    auto isStamp = [&](std::size_t at) {
        return at + 22 <= pending.size() && pending[at] == '[' && pending[at + 11] == ',' &&
               pending[at + 20] == ']' && pending[at + 21] == ':';
    };
    std::vector<std::string> messages;
    std::size_t start = std::string::npos;
    for (std::size_t at = 0; at < pending.size(); ++at) {
        if (!isStamp(at)) {
            continue;
        }
        if (start != std::string::npos) {
            messages.push_back(pending.substr(start + 22, at - start - 22));
        }
        start = at;
        at += 21;
    }
    if (start != std::string::npos && added.empty()) {
        messages.push_back(pending.substr(start + 22));
        pending.clear();
    } else if (start != std::string::npos) {
        pending.erase(0, start);
    }
    for (std::string& m : messages) {
        while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) {
            m.pop_back();
        }
        if (!m.empty() && m.find("*****") == std::string::npos) {
            Print(label + m);
        }
    }
}

void CDemoTimeline::PollNetMessages() {
    if (m_udp < 0) {
        return;
    }
    char buffer[2048];
    ssize_t n;
    while ((n = recv(m_udp, buffer, sizeof buffer - 1, 0)) > 0) {
        buffer[n] = '\0';
        // from, zero, target, zero, text, zero
        std::string from = buffer;
        std::size_t at = from.size() + 1;
        std::string target = at < static_cast<std::size_t>(n) ? buffer + at : "";
        at += target.size() + 1;
        std::string text = at < static_cast<std::size_t>(n) ? buffer + at : "";
        Print("netmsg  from " + from + " to " + (target.empty() ? "*" : target) + ": " + text);
    }
}

void CDemoTimeline::CountdownTick() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_countdownEvent < 0) {
        return;
    }
    auto left = std::chrono::duration_cast<std::chrono::seconds>(m_countdownEnd -
                                                                 std::chrono::steady_clock::now())
                    .count();
    if (left < 0) {
        left = 0;
    }
    int shown = static_cast<int>(left);
    if (shown != m_lastShown && (shown % 10 == 0 || shown <= 5)) {
        Print("countdown " + std::to_string(shown) + " s left");
        m_lastShown = shown;
    }
}
