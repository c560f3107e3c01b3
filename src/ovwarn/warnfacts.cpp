// The facts of an event as JSON and as environment variables.
#include "ovwarn/warnfacts.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "contracts/events.h"
#include "ovapi/jsonobject.h"

namespace {

constexpr int kFirstCondition = 1057;
constexpr int kLastCondition = 1067;

struct NotifyWord {
    int event;
    const char* begins;
    const char* clears;
};

// NUT's words where NUT has the condition; ours, built the same way, for the
// rest.
constexpr NotifyWord kNotifyWords[] = {
    {kEventBatteryLow, "LOWBATT", "NOTLOWBATT"},
    {kEventMainsFailed, "ONBATT", "ONLINE"},
    {kEventUpsTurnOff, "SHUTDOWN", "NOTSHUTDOWN"},
    {kEventBypass, "BYPASS", "NOTBYPASS"},
    {kEventOverheat, "OVERHEAT", "NOTOVERHEAT"},
    {kEventOverload, "OVER", "NOTOVER"},
    {kEventUpsFailed, "FAILED", "NOTFAILED"},
    {kEventDisconnected, "COMMBAD", "COMMOK"},
    {kEventSelfTest, "CAL", "NOTCAL"},
    {kEventCapacityLow, "LOWCHARGE", "NOTLOWCHARGE"},
};

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

const char* State(const WarnFacts& facts) {
    if (facts.eventId == 0) {
        return "test";
    }
    return facts.Clears() ? "clear" : "begin";
}

std::string Readings(const WarnFacts& facts) {
    CJsonObject readings;
    for (const auto& [name, value] : facts.readings) {
        readings.Raw(name, value);
    }
    return readings.Str();
}

std::string Countdown(const WarnFacts& facts) {
    CJsonObject countdown;
    countdown.Flag("running", facts.countdownEvent > 0);
    if (facts.countdownEvent > 0) {
        countdown.Number("event", facts.countdownEvent);
        if (facts.countdownLeft >= 0) {
            countdown.Number("seconds_left", facts.countdownLeft);
        }
    }
    return countdown.Str();
}

std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            c = ' ';
        }
    }
    return out;
}

std::string Upper(const std::string& name) {
    std::string out;
    for (char c : name) {
        out += std::isalnum(static_cast<unsigned char>(c))
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                   : '_';
    }
    return out;
}

}  // namespace

bool WarnFacts::Clears() const {
    return eventId >= static_cast<int>(ClearingEventOf(kFirstCondition)) &&
           eventId <= static_cast<int>(ClearingEventOf(kLastCondition));
}

int WarnFacts::Condition() const {
    return Clears() ? eventId - static_cast<int>(kClearingEventOffset) : eventId;
}

const char* LevelWord(int level) {
    switch (level) {
        case 0:
            return "general";
        case 1:
            return "warning";
        default:
            return "severe";
    }
}

std::string NotifyType(int eventId) {
    if (eventId == 0) {
        return "TEST";
    }
    WarnFacts facts;
    facts.eventId = eventId;
    for (const NotifyWord& w : kNotifyWords) {
        if (w.event == facts.Condition()) {
            return facts.Clears() ? w.clears : w.begins;
        }
    }
    return "EVENT" + std::to_string(eventId);
}

std::string IsoLocalTime(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // %z gives +0200; ISO 8601's extended form wants +02:00.
    std::string out = text;
    if (out.size() >= 5) {
        out.insert(out.size() - 2, ":");
    }
    return out;
}

std::string WarnFactsJson(const WarnFacts& facts) {
    CJsonObject json;
    json.Number("event", facts.eventId)
        .Text("name", facts.eventName)
        .Text("message", facts.message)
        .Text("level", LevelWord(facts.level))
        .Number("level_code", facts.level)
        .Text("state", State(facts))
        .Number("condition", facts.Condition())
        .Text("notify_type", NotifyType(facts.eventId))
        .Text("host", facts.host)
        .Text("ups", facts.ups)
        .Text("time", IsoLocalTime(facts.time))
        .Number("timestamp", static_cast<long long>(facts.time))
        .Number("repeats", facts.repeats)
        .Raw("readings", Readings(facts))
        .Raw("countdown", Countdown(facts));
    return json.Str();
}

std::string NtfyJson(const WarnFacts& facts, const std::string& topic) {
    const bool calm = facts.eventId == 0 || facts.Clears() || facts.level <= 0;
    const int priority = calm ? 3 : facts.level == 1 ? 4 : 5;
    const char* mood = facts.eventId == 0 ? "test_tube"
                       : facts.Clears()   ? "white_check_mark"
                       : facts.level >= 2 ? "rotating_light"
                       : facts.level == 1 ? "warning"
                                          : "information_source";
    std::string title = facts.ups + "@" + facts.host + ": " +
                        (facts.eventName.empty() ? facts.message : facts.eventName);
    std::string message = facts.message;
    if (facts.countdownEvent > 0 && facts.countdownLeft >= 0) {
        message += " (shutdown in " + std::to_string(facts.countdownLeft) + " s)";
    }
    if (facts.repeats > 1) {
        message += " (" + std::to_string(facts.repeats) + " times since the last warning)";
    }
    CJsonObject json;
    json.Text("topic", topic)
        .Text("title", title)
        .Text("message", message)
        .Number("priority", priority)
        .Raw("tags", "[" + JsonString(mood) + "," + JsonString("ampwarden") + "," +
                         JsonString(NotifyType(facts.eventId)) + "]");
    return json.Str();
}

std::vector<std::string> WarnFactsEnvironment(const WarnFacts& facts) {
    std::vector<std::string> env = {
        "NOTIFYTYPE=" + NotifyType(facts.eventId),
        "UPSNAME=" + OneLine(facts.ups + "@" + facts.host),
        "AMPWARDEN_EVENT=" + std::to_string(facts.eventId),
        "AMPWARDEN_EVENT_NAME=" + OneLine(facts.eventName),
        "AMPWARDEN_MESSAGE=" + OneLine(facts.message),
        std::string("AMPWARDEN_LEVEL=") + LevelWord(facts.level),
        std::string("AMPWARDEN_STATE=") + State(facts),
        "AMPWARDEN_HOST=" + OneLine(facts.host),
        "AMPWARDEN_UPS=" + OneLine(facts.ups),
        "AMPWARDEN_TIME=" + IsoLocalTime(facts.time),
        "AMPWARDEN_TIMESTAMP=" + std::to_string(static_cast<long long>(facts.time)),
        "AMPWARDEN_REPEATS=" + std::to_string(facts.repeats),
    };
    for (const auto& [name, value] : facts.readings) {
        env.push_back("AMPWARDEN_" + Upper(name) + "=" + value);
    }
    if (facts.countdownEvent > 0) {
        env.push_back("AMPWARDEN_COUNTDOWN_EVENT=" + std::to_string(facts.countdownEvent));
        if (facts.countdownLeft >= 0) {
            env.push_back("AMPWARDEN_COUNTDOWN_LEFT=" + std::to_string(facts.countdownLeft));
        }
    }
    return env;
}

WarnFacts TestWarnFacts(const std::string& ups,
                        std::vector<std::pair<std::string, std::string>> readings) {
    WarnFacts facts;
    facts.eventName = "Test";
    facts.message = "Ampwarden test warning";
    facts.host = HostName();
    facts.ups = ups.empty() ? "ups" : ups;
    facts.time = std::time(nullptr);
    facts.readings = std::move(readings);
    return facts;
}
