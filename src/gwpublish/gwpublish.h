// CGwPublish: where people already watch: the service's state, values,
// events, countdown and shutdown steps to an MQTT broker ([MQTT], with Home
// Assistant's discovery and, when allowed, the battery tests and beeper
// from a command topic), and /metrics for Prometheus ([METRICS]). Each is
// off until its section names a broker or an address.
//
// It is a member of the main channel of its own: it only reads what the
// other members say, on the channel's thread, and hands messages to the
// broker's link (mqttlink.h), which never holds that thread up. The service
// makes it after the warning engine and deletes it first.
#pragma once

#include <memory>
#include <string>

#include "contracts/channels.h"
#include "contracts/export.h"
#include "contracts/ovlmsg.h"
#include "gwpublish/metricsmodel.h"
#include "gwpublish/metricsserver.h"
#include "gwpublish/mqttlink.h"
#include "gwpublish/mqttstate.h"
#include "gwpublish/publishsettings.h"

class AW_EXPORT CGwPublish : public COvLMsg {
public:
    struct Options {
        std::string channel = kMainChannelName;
        std::string settingsFile;  // empty: the program directory's
        // The broker link's pauses between tries (tests shorten them).
        int backoffFirstMs = 1000;
        int backoffLongestMs = 60000;
    };

    CGwPublish();
    explicit CGwPublish(Options options);
    // Says "offline" to the broker, then leaves.
    ~CGwPublish() override;

    // Reads the settings, joins the channel, starts what is switched on.
    // 1 when it runs (also with both off), 0 when the channel cannot be
    // joined.
    int Initialize();

    void OnReceive(COvfDataGroup* group, UINT flags) override;

    // For tests.
    CMqttLink* Link() { return m_pLink.get(); }
    int MetricsPort() const { return m_pServer ? m_pServer->Port() : 0; }
    const MqttSettings& Mqtt() const { return m_mqtt; }

private:
    void HeardCommand(const std::string& topic, const std::string& payload, bool retained);

    Options m_options;
    MqttSettings m_mqtt;
    std::unique_ptr<CMqttState> m_pState;  // under m_stateLock
    std::mutex m_stateLock;
    std::unique_ptr<CMetricsModel> m_pMetrics;
    std::unique_ptr<CMqttLink> m_pLink;
    std::unique_ptr<CMetricsServer> m_pServer;
};
