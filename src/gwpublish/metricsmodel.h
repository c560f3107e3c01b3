// CMetricsModel: the Prometheus text of /metrics, from the items of the
// channel: the UPS's values as gauges in base units (ratios 0..1, volts,
// hertz, seconds, degrees Celsius) with "ups" and "host" labels, its status
// flags, the events counted by id since the service started, the warnings
// sent and failed by channel (from the warning engine's result groups), the
// countdown's seconds left, and the service's own process metrics. Fed on
// the channel's thread, read by the HTTP server's; one lock between them.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "contracts/export.h"
#include "contracts/ovfdata.h"
#include "contracts/ovfdatagroup.h"
#include "gwpublish/mqttstate.h"

class AW_EXPORT CMetricsModel {
public:
    CMetricsModel(std::string host, std::string ups, std::map<int, MqttEventName> events);

    void Start(const COvfDataGroup& stored);
    void Take(const COvfData& item);

    // The whole exposition, in the text format (version 0.0.4).
    std::string Render() const;

private:
    struct Warned {
        long long sent = 0;
        long long failed = 0;  // result 1 (invalid data) or 2 (send fail)
    };

    std::string m_labels;  // ups="...",host="..."
    std::map<int, MqttEventName> m_events;

    mutable std::mutex m_lock;
    std::map<UINT, COvfData> m_values;
    std::map<int, long long> m_eventCounts;
    std::map<int, Warned> m_warnings;  // by channel code
    int m_resultChannel = -1;          // of the result group being read
    int m_resultCode = -1;
    int m_countdownEvent = -1;
    int m_countdownLeft = -1;
    std::chrono::steady_clock::time_point m_countdownAt;
};

// A label value escaped as the text format asks (\\, \", \n).
AW_EXPORT std::string MetricLabelValue(const std::string& value);
