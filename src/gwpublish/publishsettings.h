// What the publisher reads from the settings file's [MQTT] and [METRICS]
// sections (ovapi/settingstable.h has the keys, their forms and defaults).
// Read once when the service starts.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

struct AW_EXPORT MqttSettings {
    bool on = false;   // a broker is named and its URL is one
    bool tls = false;  // mqtts://
    std::string host;
    int port = 1883;       // 8883 for mqtts:// unless the URL says
    std::string clientId;  // "ampwarden-HOST" unless set
    std::string user;
    std::string password;  // never logged
    std::string caFile;
    std::string prefix;  // "ampwarden/HOST" unless set; no trailing "/"
    bool discovery = true;
    std::string discoveryPrefix = "homeassistant";
    bool commands = false;
    std::vector<std::string> commandClients;
    std::string problem;  // why a named broker is not used ("" when on or not named)
};

struct AW_EXPORT MetricsSettings {
    bool on = false;
    std::string address;  // IPv4 or IPv6 literal
    int port = 0;
    std::string problem;
};

// Reads the broker URL: "mqtt://host[:port]" or "mqtts://host[:port]" ("[::1]:1883"
// for an IPv6 address). false with *why for anything else.
AW_EXPORT bool ParseBrokerUrl(const std::string& url, bool* tls, std::string* host, int* port,
                              std::string* why);
// "HOST:PORT" or "[V6]:PORT", a literal address; false with *why otherwise.
AW_EXPORT bool ParseListenAddress(const std::string& text, std::string* address, int* port,
                                  std::string* why);

AW_EXPORT MqttSettings ReadMqttSettings(const std::string& settingsFile);
AW_EXPORT MetricsSettings ReadMetricsSettings(const std::string& settingsFile);
// This computer's name, as the topics and labels carry it.
AW_EXPORT std::string PublishHostName();
