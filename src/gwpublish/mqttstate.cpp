// The MQTT messages of the channel's items.
#include "gwpublish/mqttstate.h"

#include <ctime>

#include "awservice/shutdownsequence.h"
#include "awservice/upsconditions.h"
#include "contracts/events.h"
#include "contracts/items.h"
#include "ovapi/jsonobject.h"
#include "ovapi/numbertext.h"
#include "ovwarn/warnfacts.h"

namespace {

// A value and how it is published and discovered.
struct ValueTopic {
    UINT item;
    const char* name;         // topic below the prefix, and the sensor's object id
    const char* title;        // the sensor's name in Home Assistant
    const char* deviceClass;  // nullptr: Home Assistant has none for it
    const char* unit;
    int decimals;
};

constexpr ValueTopic kValues[] = {
    {kItemBatteryCapacity, "battery_charge", "Battery charge", "battery", "%", 0},
    {kItemBatteryRuntime, "battery_runtime", "Battery runtime", "duration", "s", 0},
    // Home Assistant has no device class for a load in percent.
    {kItemOutputLoad, "load", "Load", nullptr, "%", 0},
    {kItemInputVoltage, "input_voltage", "Input voltage", "voltage", "V", 1},
    {kItemOutputVoltage, "output_voltage", "Output voltage", "voltage", "V", 1},
    {kItemInputFrequency, "input_frequency", "Input frequency", "frequency", "Hz", 1},
    {kItemOutputFrequency, "output_frequency", "Output frequency", "frequency", "Hz", 1},
    {kItemInternalTemperature, "temperature", "Temperature", "temperature",
     "\xC2\xB0"
     "C",
     1},
    {kItemBatteryVoltage, "battery_voltage", "Battery voltage", "voltage", "V", 0},
};

// The words of P/status, most important first.
constexpr const char* kStatusWords[] = {"comm lost", "low battery", "on battery", "on line"};

constexpr int kFirstCondition = 1057;
constexpr int kLastCondition = 1067;

bool IsStatusItem(UINT id) {
    return (id >= kItemMainsFailed && id <= kItemOutputOff) || id == kItemOutputLoad ||
           id == kItemBatteryNeedsReplacement;
}

const char* StepWords(int step) {
    switch (step) {
        case kShutdownStepUserProgram:
            return "user program";
        case kShutdownStepCloseApplications:
            return "closing applications";
        case kShutdownStepUpsTurnOff:
            return "UPS turn-off";
        case kShutdownStepPowerRequest:
            return "power off";
        case kShutdownStepRefused:
            return "refused";
        default:
            return "none";
    }
}

std::string Sanitised(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        out += plain ? c : '_';
    }
    return out;
}

std::string NumberText(const COvfData& value, int decimals) {
    const double number = value.GetKind() == COvfData::kFloat
                              ? static_cast<double>(value.Get_float())
                              : static_cast<double>(value.Get_int());
    return FixedText(number, decimals);
}

}  // namespace

CMqttState::CMqttState(MqttIdentity identity, std::map<int, MqttEventName> events)
    : m_id(std::move(identity)), m_events(std::move(events)) {}

int CMqttState::Int(UINT id, int fallback) const {
    auto it = m_values.find(id);
    return it == m_values.end() ? fallback : it->second.Get_int();
}

void CMqttState::Note(const COvfData& item) {
    m_values[item.m_nID] = item;
}

void CMqttState::Put(std::vector<MqttMessage>& out, const char* name, const std::string& payload) {
    const std::string topic = Topic(name);
    auto it = m_sent.find(topic);
    if (it != m_sent.end() && it->second == payload) {
        return;
    }
    m_sent[topic] = payload;
    out.push_back({topic, payload, true});
}

void CMqttState::StatusMessages(std::vector<MqttMessage>& out) {
    COvfDataGroup status;
    for (const auto& [id, value] : m_values) {
        if (IsStatusItem(id)) {
            status.Add(value);
        }
    }
    const std::vector<UpsCondition> conditions = UpsConditions(status);
    if (conditions.empty()) {
        return;  // before the UPS's first status
    }
    std::string tokens;
    bool lowBattery = false;
    for (const UpsCondition& c : conditions) {
        tokens += (tokens.empty() ? "" : " ") + std::string(c.token);
        lowBattery = lowBattery || std::string(c.token) == "LB";
    }
    const std::string first = conditions.front().token;
    const char* word = first == "COMMLOST" ? kStatusWords[0]
                       : lowBattery        ? kStatusWords[1]
                       : first == "OB"     ? kStatusWords[2]
                                           : kStatusWords[3];
    Put(out, "status", word);
    Put(out, "ups_status", tokens);
    if (first != "COMMLOST") {
        Put(out, "on_battery", first == "OB" ? "ON" : "OFF");
    }
}

std::string CMqttState::EventJson(int eventId) const {
    WarnFacts facts;
    facts.eventId = eventId;
    auto it = m_events.find(eventId);
    CJsonObject json;
    json.Number("event", eventId)
        .Text("name", it != m_events.end() ? it->second.name : "")
        .Text("level", LevelWord(it != m_events.end() ? it->second.level : 0))
        .Text("state", facts.Clears() ? "clear" : "begin")
        .Number("condition", facts.Condition())
        .Text("notify_type", NotifyType(eventId))
        .Text("time", IsoLocalTime(std::time(nullptr)));
    return json.Str();
}

std::string CMqttState::CountdownJson(const char* state, int event, int secondsLeft) const {
    CJsonObject json;
    json.Text("state", state);
    if (event > 0) {
        auto it = m_events.find(event);
        json.Number("event", event).Text("name", it != m_events.end() ? it->second.name : "");
    }
    if (secondsLeft >= 0) {
        json.Number("seconds_left", secondsLeft);
    }
    json.Text("time", IsoLocalTime(std::time(nullptr)));
    return json.Str();
}

std::vector<MqttMessage> CMqttState::Start(const COvfDataGroup& stored) {
    std::vector<MqttMessage> out;
    for (int i = 0; i < stored.GetSize(); ++i) {
        const UINT id = stored.GetID(i);
        if (id == kItemCountdownOwner || id == kItemCountdownLeft || id == kItemShutdownStep) {
            continue;  // an earlier run's: this one starts with none
        }
        Note(stored.GetAt(i));
    }
    StatusMessages(out);
    for (const ValueTopic& v : kValues) {
        if (Known(v.item)) {
            Put(out, v.name, NumberText(m_values[v.item], v.decimals));
        }
    }
    Put(out, "countdown", CountdownJson("none", -1, -1));
    Put(out, "shutdown", "{\"step\":\"none\"}");
    return out;
}

std::vector<MqttMessage> CMqttState::Take(const COvfData& item) {
    std::vector<MqttMessage> out;
    const UINT id = item.m_nID;
    if (IsStatusItem(id)) {
        Note(item);
        StatusMessages(out);
    }
    for (const ValueTopic& v : kValues) {
        if (v.item == id) {
            Note(item);
            Put(out, v.name, NumberText(item, v.decimals));
        }
    }
    switch (id) {
        case kItemEventWarned: {
            const int event = item.Get_int();
            const bool condition = (event >= kFirstCondition && event <= kLastCondition) ||
                                   (event >= static_cast<int>(ClearingEventOf(kFirstCondition)) &&
                                    event <= static_cast<int>(ClearingEventOf(kLastCondition)));
            if (condition) {
                out.push_back({Topic("event"), EventJson(event), false});
            }
            break;
        }
        case kItemCountdownOwner: {
            const int owner = item.Get_int();
            if (owner > 0) {
                m_countdownEvent = owner;
            } else if (m_countdownEvent > 0) {
                Put(out, "countdown", CountdownJson("cancelled", m_countdownEvent, -1));
                m_countdownEvent = -1;
            }
            break;
        }
        case kItemCountdownLeft: {
            const int left = item.Get_int();
            Put(out, "countdown",
                CountdownJson(left > 0 ? "running" : "ran out", m_countdownEvent, left));
            if (left <= 0) {
                m_countdownEvent = -1;
            }
            break;
        }
        case kItemShutdownStep: {
            CJsonObject json;
            json.Text("step", StepWords(item.Get_int()))
                .Number("code", item.Get_int())
                .Text("time", IsoLocalTime(std::time(nullptr)));
            Put(out, "shutdown", json.Str());
            break;
        }
        case kItemUpsMaker:
        case kItemUpsModel:
            Note(item);
            break;
        default:
            break;
    }
    return out;
}

std::vector<MqttMessage> CMqttState::Retained() const {
    std::vector<MqttMessage> out;
    for (const auto& [topic, payload] : m_sent) {
        out.push_back({topic, payload, true});
    }
    return out;
}

std::vector<MqttMessage> CMqttState::Discovery() const {
    const std::string node = "ampwarden_" + Sanitised(m_id.host);
    auto text = [&](UINT id, const char* fallback) {
        auto it = m_values.find(id);
        const std::string value = it != m_values.end() && it->second.GetKind() == COvfData::kString
                                      ? it->second.Get_string()
                                      : "";
        return value.empty() ? std::string(fallback) : value;
    };
    CJsonObject device;
    device.Raw("identifiers", "[" + JsonString(node) + "]")
        .Text("name", "UPS " + m_id.ups + "@" + m_id.host)
        .Text("manufacturer", text(kItemUpsMaker, "Ampwarden"))
        .Text("model", text(kItemUpsModel, "UPS"))
        .Text("sw_version", m_id.version);
    const std::string deviceJson = device.Str();
    std::vector<MqttMessage> out;
    auto config = [&](const char* component, const char* object, CJsonObject& json) {
        json.Text("unique_id", node + "_" + object)
            .Text("object_id", node + "_" + object)
            .Text("state_topic", Topic(object))
            .Text("availability_topic", Topic("availability"))
            .Raw("device", deviceJson);
        out.push_back(
            {m_id.discoveryPrefix + "/" + component + "/" + node + "/" + object + "/config",
             json.Str(), true});
    };
    {
        CJsonObject status;
        std::string options;
        for (const char* word : kStatusWords) {
            options += (options.empty() ? "" : ",") + JsonString(word);
        }
        status.Text("name", "Status")
            .Text("device_class", "enum")
            .Raw("options", "[" + options + "]");
        config("sensor", "status", status);
    }
    for (const ValueTopic& v : kValues) {
        CJsonObject sensor;
        sensor.Text("name", v.title);
        if (v.deviceClass != nullptr) {
            sensor.Text("device_class", v.deviceClass);
        }
        sensor.Text("unit_of_measurement", v.unit).Text("state_class", "measurement");
        config("sensor", v.name, sensor);
    }
    {
        CJsonObject onBattery;
        onBattery.Text("name", "On battery")
            .Text("device_class", "problem")
            .Text("payload_on", "ON")
            .Text("payload_off", "OFF");
        config("binary_sensor", "on_battery", onBattery);
    }
    return out;
}
