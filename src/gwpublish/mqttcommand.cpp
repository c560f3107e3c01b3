// Commands over MQTT.
#include "gwpublish/mqttcommand.h"

#include "gwcomm/upscommanddecoder.h"
#include "gwcomm/upsserver.h"

namespace {

constexpr const char* kNames[] = {"test.battery.start.quick", "test.battery.start.deep",
                                  "test.battery.stop", "beeper.toggle"};

bool Allowed(UpsCommandKind kind) {
    return kind == UpsCommandKind::TestQuick || kind == UpsCommandKind::TestUntilLow ||
           kind == UpsCommandKind::CancelTest || kind == UpsCommandKind::BeeperToggle;
}

}  // namespace

std::vector<std::string> MqttCommandNames() {
    return {std::begin(kNames), std::end(kNames)};
}

std::optional<COvfDataGroup> MqttCommandGroup(const std::string& payload) {
    const std::size_t first = payload.find_first_not_of(" \t\r\n");
    const std::size_t last = payload.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const std::string name = payload.substr(first, last - first + 1);
    bool heard = false;
    for (const char* n : kNames) {
        heard = heard || name == n;
    }
    UpsCommand command;
    COvfData item;
    if (!heard || !NutCommandToUpsCommand(name, command) || !Allowed(command.kind) ||
        !EncodeUpsCommand(command, item)) {
        return std::nullopt;
    }
    COvfDataGroup group;
    group.Add(item);
    return group;
}

std::vector<std::string> MqttCommandTopics(const std::string& prefix,
                                           const std::vector<std::string>& clients) {
    std::vector<std::string> topics;
    for (const std::string& id : clients) {
        bool usable = !id.empty();
        for (char c : id) {
            const auto u = static_cast<unsigned char>(c);
            usable = usable && c != '/' && c != '+' && c != '#' && u >= 0x20 && u != 0x7f;
        }
        if (usable) {
            topics.push_back(prefix + "/command/" + id);
        }
    }
    return topics;
}
