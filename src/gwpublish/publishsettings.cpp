// Reading [MQTT] and [METRICS].
#include "gwpublish/publishsettings.h"

#include <arpa/inet.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>

#include "ovapi/settingstable.h"

namespace {

SettingValue Read(SettingKey key, const std::string& file) {
    const SettingRow* row = FindSetting(key);
    return row == nullptr ? SettingValue{} : ReadSetting(*row, file);
}

// "host:port" or "[v6]:port" into its parts; port 0 when none is given.
bool SplitHostPort(const std::string& text, std::string* host, int* port) {
    *port = 0;
    std::string rest;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            return false;
        }
        *host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
    } else {
        const std::size_t colon = text.rfind(':');
        *host = text.substr(0, colon);
        rest = colon == std::string::npos ? "" : text.substr(colon);
    }
    if (!rest.empty()) {
        if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) {
            return false;
        }
        for (std::size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] < '0' || rest[i] > '9') {
                return false;
            }
        }
        *port = std::atoi(rest.c_str() + 1);
        if (*port < 1 || *port > 65535) {
            return false;
        }
    }
    return !host->empty() && host->find_first_of("/?#@ ") == std::string::npos;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            words.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

}  // namespace

std::string PublishHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

bool ParseBrokerUrl(const std::string& url, bool* tls, std::string* host, int* port,
                    std::string* why) {
    std::string rest;
    if (strncasecmp(url.c_str(), "mqtt://", 7) == 0) {
        *tls = false;
        rest = url.substr(7);
    } else if (strncasecmp(url.c_str(), "mqtts://", 8) == 0) {
        *tls = true;
        rest = url.substr(8);
    } else {
        *why = "the broker is not an mqtt:// or mqtts:// address";
        return false;
    }
    if (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    if (!SplitHostPort(rest, host, port)) {
        *why = "the broker's address names no host (and port) that can be used";
        return false;
    }
    if (*port == 0) {
        *port = *tls ? 8883 : 1883;
    }
    return true;
}

bool ParseListenAddress(const std::string& text, std::string* address, int* port,
                        std::string* why) {
    in6_addr v6{};
    in_addr v4{};
    if (!SplitHostPort(text, address, port) || *port == 0 ||
        (inet_pton(AF_INET, address->c_str(), &v4) != 1 &&
         inet_pton(AF_INET6, address->c_str(), &v6) != 1)) {
        *why = "listen must be an address and a port, such as 127.0.0.1:9199";
        return false;
    }
    return true;
}

MqttSettings ReadMqttSettings(const std::string& file) {
    MqttSettings s;
    const std::string host = PublishHostName();
    const std::string broker = Read(SettingKey::kMqttBroker, file).text;
    if (!broker.empty()) {
        s.on = ParseBrokerUrl(broker, &s.tls, &s.host, &s.port, &s.problem);
    }
    s.clientId = Read(SettingKey::kMqttClientId, file).text;
    if (s.clientId.empty()) {
        s.clientId = "ampwarden-" + host;
    }
    s.user = Read(SettingKey::kMqttUser, file).text;
    s.password = Read(SettingKey::kMqttPassword, file).text;
    s.caFile = Read(SettingKey::kMqttCaFile, file).text;
    s.prefix = Read(SettingKey::kMqttPrefix, file).text;
    while (!s.prefix.empty() && s.prefix.back() == '/') {
        s.prefix.pop_back();
    }
    if (s.prefix.empty()) {
        s.prefix = "ampwarden/" + host;
    }
    s.discovery = Read(SettingKey::kMqttDiscovery, file).number != 0;
    s.discoveryPrefix = Read(SettingKey::kMqttDiscoveryPrefix, file).text;
    s.commands = Read(SettingKey::kMqttCommands, file).number != 0;
    s.commandClients = SplitList(Read(SettingKey::kMqttCommandClients, file).text);
    return s;
}

MetricsSettings ReadMetricsSettings(const std::string& file) {
    MetricsSettings s;
    const std::string listen = Read(SettingKey::kMetricsListen, file).text;
    if (!listen.empty()) {
        s.on = ParseListenAddress(listen, &s.address, &s.port, &s.problem);
    }
    return s;
}
