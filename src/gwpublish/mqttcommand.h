// The commands a client on the allow list may give over MQTT: the UPS's
// battery tests and its beeper, by NUT's instant command names
// (test.battery.start.quick, test.battery.start.deep, test.battery.stop,
// beeper.toggle), as the payload of P/command/CLIENTID. Never a turn-off, a
// cancel of one, or a refusal of the countdown: whoever holds a broker's
// password must not be able to switch the protection off. A message the
// broker kept (retained) is no command: the publisher ignores it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"

// The names heard, in that order.
AW_EXPORT std::vector<std::string> MqttCommandNames();

// The group that asks the UPS module for the command (payload trimmed of
// blanks); nullopt for anything else.
AW_EXPORT std::optional<COvfDataGroup> MqttCommandGroup(const std::string& payload);

// The command topics of the allowed clients: prefix/command/ID for each id
// that a topic can carry (no "/", "+", "#" or control character).
AW_EXPORT std::vector<std::string> MqttCommandTopics(const std::string& prefix,
                                                     const std::vector<std::string>& clients);
