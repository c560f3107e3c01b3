// The status report.
#include "ctlstatus.h"

#include <cstdio>

#include "contracts/items.h"
#include "countdown/countdownstart.h"
#include "crisis/crisisconditions.h"
#include "ctljson.h"
#include "gwcomm/upslinksettings.h"
#include "gwwarn/linkdescription.h"
#include "ovapi/numbertext.h"
#include "ovcomm/serialports.h"

namespace {

struct ValueRow {
    UINT item;
    const char* key;
    const char* label;
    int decimals;
    const char* unit;
};

constexpr ValueRow kValues[] = {
    {kItemInputVoltage, "input_voltage", "Input voltage", 1, "V"},
    {kItemInputFrequency, "input_frequency", "Input frequency", 1, "Hz"},
    {kItemOutputVoltage, "output_voltage", "Output voltage", 1, "V"},
    {kItemOutputFrequency, "output_frequency", "Output frequency", 1, "Hz"},
    {kItemOutputLoad, "load", "Load", 0, "%"},
    {kItemBatteryCapacity, "battery_charge", "Battery charge", 0, "%"},
    {kItemBatteryVoltage, "battery_voltage", "Battery voltage", 0, "V"},
    {kItemInternalTemperature, "temperature", "Temperature", 1, "\u00b0C"},
};

bool On(const CSettingsSnapshot& s, UINT item) {
    return s.Int(item, 0) == 1;
}

// A serial port (COMn), which has a device of its own.
bool OnSerialPort(const LinkItems& link) {
    return link.kind != kLinkRemote && link.port != kPortAutomatic && link.port != kPortUsb &&
           link.port != kPortUsbHid;
}

std::string ClockText(int timeOfDay) {
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", timeOfDay / 3600 % 24, timeOfDay / 60 % 60,
                  timeOfDay % 60);
    return clock;
}

std::string RuntimeSource(const CSettingsSnapshot& s) {
    return s.Int(kItemBatteryRuntimeSource, kRuntimeMeasured) == kRuntimeMeasured ? "measured"
                                                                                  : "estimated";
}

// The battery model an estimate came from (item 553), empty for a runtime
// the UPS measured.
std::string RuntimeModel(const CSettingsSnapshot& s) {
    switch (s.Int(kItemBatteryRuntimeSource, kRuntimeMeasured)) {
        case kRuntimeEstimatedSet:
            return "set";
        case kRuntimeEstimatedLearnt:
            return "learnt";
        default:
            return "";
    }
}

// The runtime, or nothing while nobody knows it (-1: the UPS reports none
// and there is no battery model yet).
bool HasRuntime(const CSettingsSnapshot& s) {
    return s.Has(kItemBatteryRuntime) && s.Int(kItemBatteryRuntime) >= 0;
}

std::string TimeText(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    return text;
}

std::string Duration(int seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    }
    return text;
}

std::string Joined(const std::vector<UpsCondition>& conditions, bool tokens) {
    std::string text;
    for (const UpsCondition& c : conditions) {
        if (!text.empty()) {
            text += tokens ? " " : ", ";
        }
        text += tokens ? c.token : c.words;
    }
    return text;
}

std::string Line(const char* label, const std::string& value) {
    char head[32];
    std::snprintf(head, sizeof head, "%-18s", label);
    return std::string(head) + value + "\n";
}

}  // namespace

std::optional<StatusCrisis> CurrentCrisis(const StatusFacts& facts) {
    const CSettingsSnapshot& s = facts.stored;
    const int owner = s.Int(kItemCountdownOwner, -1);
    const CrisisCondition* condition =
        owner >= 0 ? FindCrisisByEvent(static_cast<UINT>(owner)) : nullptr;
    if (condition == nullptr || !s.Has(condition->startTimeItem)) {
        return std::nullopt;
    }
    StatusCrisis crisis;
    crisis.event = condition->event;
    const auto name = facts.eventNames.find(condition->event);
    crisis.name =
        name != facts.eventNames.end() ? name->second : "event " + std::to_string(condition->event);
    const int delay = condition->DelaySeconds(static_cast<UINT>(s.Int(condition->delayItem, 0)));
    crisis.secondsLeft =
        CountdownSecondsLeft(delay, s.Int(condition->startTimeItem), facts.nowTimeOfDay, nullptr);
    crisis.shutdownAt = TimeText(facts.now + (crisis.secondsLeft ? *crisis.secondsLeft : 0));
    return crisis;
}

std::string StatusText(const StatusFacts& facts) {
    const CSettingsSnapshot& s = facts.stored;
    std::string text = Line("Link", UpsLinkText(ReadLinkSettings(s.Group())));
    const std::string maker = s.Text(kItemUpsMaker);
    const std::string model = s.Text(kItemUpsModel);
    if (!maker.empty() || !model.empty()) {
        text += Line("UPS", maker + (maker.empty() || model.empty() ? "" : " ") + model);
    }
    const std::vector<UpsCondition> conditions = UpsConditions(s.Group());
    text += Line("State", conditions.empty()
                              ? "no status from the UPS yet"
                              : Joined(conditions, false) + "  [" + Joined(conditions, true) + "]");
    for (const ValueRow& v : kValues) {
        if (s.Has(v.item)) {
            text += Line(v.label, FixedText(s.Float(v.item), v.decimals) + " " + v.unit);
        }
    }
    if (HasRuntime(s)) {
        const std::string model = RuntimeModel(s);
        text += Line("Runtime", Duration(s.Int(kItemBatteryRuntime)) + " (" + RuntimeSource(s) +
                                    (model == "set"      ? " from the battery model set"
                                     : model == "learnt" ? " from past discharges"
                                                         : "") +
                                    ")");
    }
    if (s.Has(kItemTurnOffAt) && s.Int(kItemTurnOffAt) >= 0) {
        text += Line("UPS turn-off", "at " + ClockText(s.Int(kItemTurnOffAt)));
    }
    if (facts.watchedSeconds > 0) {
        text += Line("Last reading",
                     facts.lastReadingAgo
                         ? FixedText(*facts.lastReadingAgo, 1) + " s ago"
                         : "none in the last " + std::to_string(facts.watchedSeconds) + " s");
    }
    if (const std::optional<StatusCrisis> crisis = CurrentCrisis(facts)) {
        text += Line("Countdown",
                     crisis->secondsLeft
                         ? crisis->name + ": this computer shuts down in " +
                               Duration(*crisis->secondsLeft) + ", at " + crisis->shutdownAt
                         : crisis->name + ": the countdown has run out, the shutdown runs");
    } else {
        text += Line("Countdown", "none");
    }
    return text;
}

std::string StatusJson(const StatusFacts& facts) {
    const CSettingsSnapshot& s = facts.stored;
    const LinkItems link = LinkItems::From(s.Group());
    CJsonObject json;
    json.Text("link", StartLinkDescription(link.kind, link.port, link.address));
    if (OnSerialPort(link)) {
        json.Text("device", SerialPortDevice(link.port));
    }
    json.Flag("connected", s.Has(kItemDisconnected) && !On(s, kItemDisconnected));
    const std::vector<UpsCondition> conditions = UpsConditions(s.Group());
    json.Text("status", Joined(conditions, true));
    json.Text("state", Joined(conditions, false));
    if (s.Has(kItemUpsMaker)) {
        json.Text("maker", s.Text(kItemUpsMaker));
    }
    if (s.Has(kItemUpsModel)) {
        json.Text("model", s.Text(kItemUpsModel));
    }
    for (const ValueRow& v : kValues) {
        if (s.Has(v.item)) {
            json.Real(v.key, s.Float(v.item), v.decimals);
        }
    }
    if (HasRuntime(s)) {
        json.Number("runtime", s.Int(kItemBatteryRuntime)).Text("runtime_source", RuntimeSource(s));
        if (const std::string model = RuntimeModel(s); !model.empty()) {
            json.Text("runtime_model", model);
        }
    }
    if (s.Has(kItemTurnOffAt) && s.Int(kItemTurnOffAt) >= 0) {
        json.Text("turn_off_at", ClockText(s.Int(kItemTurnOffAt)));
    }
    if (facts.watchedSeconds > 0) {
        if (facts.lastReadingAgo) {
            json.Real("last_reading_age", *facts.lastReadingAgo, 1);
        } else {
            json.Null("last_reading_age");
        }
    }
    if (const std::optional<StatusCrisis> crisis = CurrentCrisis(facts)) {
        CJsonObject c;
        c.Number("event", crisis->event).Text("name", crisis->name);
        if (crisis->secondsLeft) {
            c.Number("seconds_left", *crisis->secondsLeft).Text("shutdown_at", crisis->shutdownAt);
        } else {
            c.Number("seconds_left", 0);
        }
        json.Raw("countdown", c.Str());
    } else {
        json.Null("countdown");
    }
    return json.Str() + "\n";
}
