// The publisher's wiring.
#include "gwpublish/gwpublish.h"

#include "gwpublish/mqttcommand.h"
#include "gwwarn/fallbackcatalogue.h"
#include "ovapi/loggedvalue.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovapi/versionblock.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "GwPublish.dll";

std::map<int, MqttEventName> EventNames() {
    std::map<int, MqttEventName> names;
    for (const CEventType& type : FallbackCatalogue(false).eventTypes) {
        names[type.eventId] = {type.desc, type.level};
    }
    return names;
}

std::string ServiceVersion() {
    VersionBlock block;
    return ReadVersionBlock("/proc/self/exe", block)
               ? FormatVersion(block.productMS, block.productLS)
               : std::string();
}

std::string UpsName(const std::string& file) {
    std::string name;
    if (const SettingRow* row = FindSetting(SettingKey::kNetUpsName)) {
        name = ReadSetting(*row, file).text;
    }
    return name.empty() ? "ups" : name;
}

}  // namespace

CGwPublish::CGwPublish() : CGwPublish(Options()) {}

CGwPublish::CGwPublish(Options options) : m_options(std::move(options)) {}

CGwPublish::~CGwPublish() {
    LeaveEngine();
    m_pLink.reset();
    m_pServer.reset();
}

int CGwPublish::Initialize() {
    const std::string file =
        m_options.settingsFile.empty() ? SettingsFilePath() : m_options.settingsFile;
    m_mqtt = ReadMqttSettings(file);
    const MetricsSettings metrics = ReadMetricsSettings(file);
    if (!m_mqtt.problem.empty()) {
        WatchLine(kModule, kWatchError, "[MQTT] broker is not used: %s", m_mqtt.problem.c_str());
    }
    if (!metrics.problem.empty()) {
        WatchLine(kModule, kWatchError, "[METRICS] listen is not used: %s",
                  metrics.problem.c_str());
    }
    if (!m_mqtt.on && !metrics.on) {
        return 1;
    }
    const std::string host = PublishHostName();
    const std::string ups = UpsName(file);
    const std::map<int, MqttEventName> events = EventNames();
    m_pState = std::make_unique<CMqttState>(
        MqttIdentity{m_mqtt.prefix, host, ups, m_mqtt.discoveryPrefix, ServiceVersion()}, events);
    if (metrics.on) {
        m_pMetrics = std::make_unique<CMetricsModel>(host, ups, events);
    }
    if (!InitEngine(m_options.channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128)) {
        WatchLine(kModule, kWatchError,
                  "the publisher cannot join the channel: nothing is published");
        return 0;
    }
    COvfDataGroup stored;
    GetData(stored);
    std::vector<MqttMessage> first;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        first = m_pState->Start(stored);
    }
    if (m_pMetrics) {
        m_pMetrics->Start(stored);
        m_pServer = std::make_unique<CMetricsServer>([this] { return m_pMetrics->Render(); });
        if (!m_pServer->Start(metrics.address, metrics.port)) {
            m_pServer.reset();
        }
    }
    if (m_mqtt.on) {
        CMqttLink::Hooks hooks;
        hooks.onConnect = [this] {
            std::lock_guard<std::mutex> lock(m_stateLock);
            std::vector<MqttMessage> all =
                m_mqtt.discovery ? m_pState->Discovery() : std::vector<MqttMessage>();
            // The whole retained state as it stands: a broker that lost it
            // (restarted without persistence) has it again.
            for (MqttMessage& m : m_pState->Retained()) {
                all.push_back(std::move(m));
            }
            return all;
        };
        hooks.onMessage = [this](const std::string& topic, const std::string& payload,
                                 bool retained) { HeardCommand(topic, payload, retained); };
        const std::vector<std::string> commands =
            m_mqtt.commands ? MqttCommandTopics(m_mqtt.prefix, m_mqtt.commandClients)
                            : std::vector<std::string>();
        m_pLink =
            std::make_unique<CMqttLink>(m_mqtt, m_pState->Topic("availability"), commands, hooks);
        m_pLink->SetBackoff(m_options.backoffFirstMs, m_options.backoffLongestMs);
        m_pLink->Offer(first);
        m_pLink->Start();
        WatchLine(kModule, kWatchProgress, "publishing to the MQTT broker %s:%d as %s under %s",
                  m_mqtt.host.c_str(), m_mqtt.port, m_mqtt.clientId.c_str(), m_mqtt.prefix.c_str());
    }
    return 1;
}

void CGwPublish::OnReceive(COvfDataGroup* group, UINT) {
    std::vector<MqttMessage> out;
    for (int i = 0; i < group->GetSize(); ++i) {
        const COvfData& item = group->GetAt(i);
        if (m_pMetrics) {
            m_pMetrics->Take(item);
        }
        if (m_pLink) {
            std::lock_guard<std::mutex> lock(m_stateLock);
            for (MqttMessage& m : m_pState->Take(item)) {
                out.push_back(std::move(m));
            }
        }
    }
    if (m_pLink) {
        m_pLink->Offer(out);
    }
}

void CGwPublish::HeardCommand(const std::string& topic, const std::string& payload, bool retained) {
    // A command the broker kept would be given again at every connection
    // (each restart of the service or the broker): only one sent now counts.
    if (retained) {
        WatchLine(kModule, kWatchWarning,
                  "MQTT command ignored on %s: %s was kept by the broker (retained), not sent now",
                  LoggedValue(topic).c_str(), LoggedValue(payload).c_str());
        return;
    }
    std::optional<COvfDataGroup> group = MqttCommandGroup(payload);
    if (!group) {
        WatchLine(kModule, kWatchWarning, "MQTT command refused on %s: %s (only %s)",
                  LoggedValue(topic).c_str(), LoggedValue(payload).c_str(),
                  "battery tests and beeper.toggle");
        return;
    }
    WatchLine(kModule, kWatchProgress, "MQTT command %s from %s given to the UPS",
              LoggedValue(payload).c_str(), LoggedValue(topic).c_str());
    SendMsg(*group, 0);
}
