// CMqttState: what the publisher tells the broker, made from the items of
// the channel, without the broker: the UPS's state and values as retained
// messages (each only when its text changes, never on a timer), every event
// as it begins or clears, the countdown (start, time left every 10 s,
// cancel, run out) and the shutdown steps, and Home Assistant's discovery
// messages that make the UPS one device there.
//
// Topics under the prefix P (default "ampwarden/HOST"):
//   P/availability        "online" / "offline" (retained; the last will)
//   P/status              "on line", "on battery", "low battery", "comm lost"
//   P/ups_status          NUT's ups.status tokens ("OB LB")
//   P/on_battery          "ON" / "OFF"
//   P/battery_charge %, P/battery_runtime s, P/load %, P/input_voltage V,
//   P/output_voltage V, P/input_frequency Hz, P/output_frequency Hz,
//   P/temperature degrees Celsius, P/battery_voltage V   (numbers as text)
//   P/event               JSON of one event (not retained)
//   P/countdown           JSON: state "none", "running", "cancelled", "ran out"
//   P/shutdown            JSON: step "none", "user program", ...
//   P/command/CLIENT      heard when commands are on (mqttcommand.h)
#pragma once

#include <map>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdata.h"
#include "contracts/ovfdatagroup.h"

struct AW_EXPORT MqttMessage {
    std::string topic;
    std::string payload;
    bool retain = true;
    bool operator==(const MqttMessage&) const = default;
};

struct AW_EXPORT MqttIdentity {
    std::string prefix;  // no trailing "/"
    std::string host;
    std::string ups;              // [NETWORK] upsname, else "ups"
    std::string discoveryPrefix;  // "homeassistant"
    std::string version;          // the service's, for the device's sw_version
};

// One event of the catalogue: its name and level.
struct AW_EXPORT MqttEventName {
    std::string name;
    int level = 0;
};

class AW_EXPORT CMqttState {
public:
    CMqttState(MqttIdentity identity, std::map<int, MqttEventName> events);

    // The messages of the state the channel holds (at start): every value
    // known, the countdown and shutdown as they stand.
    std::vector<MqttMessage> Start(const COvfDataGroup& stored);
    // The messages one item makes now (none when nothing changed).
    std::vector<MqttMessage> Take(const COvfData& item);
    // The discovery messages (retained) of every sensor; device names the
    // UPS's maker and model when the channel told them.
    std::vector<MqttMessage> Discovery() const;
    // The latest of every retained topic made so far.
    std::vector<MqttMessage> Retained() const;

    std::string Topic(const char* name) const { return m_id.prefix + "/" + name; }
    const MqttIdentity& Identity() const { return m_id; }

private:
    void Note(const COvfData& item);
    bool Known(UINT id) const { return m_values.count(id) != 0; }
    int Int(UINT id, int fallback) const;
    void Put(std::vector<MqttMessage>& out, const char* name, const std::string& payload);
    void StatusMessages(std::vector<MqttMessage>& out);
    std::string EventJson(int eventId) const;
    std::string CountdownJson(const char* state, int event, int secondsLeft) const;

    MqttIdentity m_id;
    std::map<int, MqttEventName> m_events;
    std::map<UINT, COvfData> m_values;
    std::map<std::string, std::string> m_sent;  // retained topic -> payload last made
    int m_countdownEvent = -1;
};
