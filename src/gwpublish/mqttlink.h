// CMqttLink: the connection to the MQTT broker (libmosquitto), on a thread
// of its own, so that a broker that is slow, down or refusing never holds
// up a warning, the countdown or the shutdown sequence: Offer only takes a
// lock and wakes the thread.
//
// While the broker is away only the latest message of each topic is kept
// (a newer one takes the older one's place); on each connection the first
// messages are those of the connect hook (availability, discovery, the
// whole state), then what waits. A connection that fails, is refused (a
// wrong password) or gives no answer within 10 s is tried again after a
// pause that doubles from 1 s up to 60 s, and starts at 1 s again once a
// connection is made. The last will marks the host offline; a clean stop
// says so too. Messages go with QoS 1. The password is never logged.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contracts/export.h"
#include "gwpublish/mqttstate.h"
#include "gwpublish/publishsettings.h"

struct mosquitto;
struct mosquitto_message;

class AW_EXPORT CMqttLink {
public:
    struct Hooks {
        // The messages to send first on every connection.
        std::function<std::vector<MqttMessage>()> onConnect;
        // A message on a subscribed topic, on the link's thread; retained:
        // one the broker kept from before and hands to every new subscriber.
        std::function<void(const std::string& topic, const std::string& payload, bool retained)>
            onMessage;
    };

    // availabilityTopic gets "online" on connect, "offline" as the last will
    // and at a clean stop; subscriptions are made on every connection.
    CMqttLink(MqttSettings settings, std::string availabilityTopic,
              std::vector<std::string> subscriptions, Hooks hooks);
    // Says "offline" (waiting at most 2 s for the broker), then ends.
    ~CMqttLink();
    CMqttLink(const CMqttLink&) = delete;
    CMqttLink& operator=(const CMqttLink&) = delete;

    // The pauses between tries (tests shorten them).
    void SetBackoff(int firstMs, int longestMs);
    // Starts the thread.
    void Start();

    // Any thread: queues the messages (see above) and wakes the link.
    void Offer(const std::vector<MqttMessage>& messages);

    bool Connected() const { return m_connected.load(); }
    // Connections made so far, and tries that failed.
    int Connections() const { return m_connections.load(); }
    int Failures() const { return m_failures.load(); }
    // Messages waiting to be sent.
    std::size_t Waiting() const;

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    void Run();
    bool Open();
    void Drop(const char* why);
    bool Flush();
    void Goodbye();
    void Pause(int ms);
    void Wake();

    MqttSettings m_settings;
    std::string m_availability;
    std::vector<std::string> m_subscriptions;
    Hooks m_hooks;
    int m_firstMs = 1000;
    int m_longestMs = 60000;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<MqttMessage> m_waiting;
    bool m_stop = false;
    int m_wakeFd = -1;

    mosquitto* m_mosq = nullptr;  // the link's thread only
    long long m_openedAt = 0;
    int m_pauseMs = 0;
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_failures{0};
    std::thread m_thread;
};
