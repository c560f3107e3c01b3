// The broker connection over libmosquitto (loaded when the first link
// starts), driven by the link's own poll loop (mosquitto_socket, loop_read,
// loop_write, loop_misc) so that the thread also wakes for new messages and
// for the stop.
#include "gwpublish/mqttlink.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "ovapi/sharedlibrary.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "GwPublish.dll";
constexpr int kKeepAliveSec = 30;
constexpr int kAnswerMs = 10000;  // the broker's CONNACK
constexpr int kQos = 1;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The library's soname (version 1 of its interface, since 2014).
constexpr const char* kMqttLibrary = "libmosquitto.so.1";

// The entry points of libmosquitto that the link uses.
struct MqttApi {
    decltype(&mosquitto_lib_init) libInit;
    decltype(&mosquitto_new) create;
    decltype(&mosquitto_destroy) destroy;
    decltype(&mosquitto_connect_callback_set) connectCallbackSet;
    decltype(&mosquitto_message_callback_set) messageCallbackSet;
    decltype(&mosquitto_username_pw_set) usernamePwSet;
    decltype(&mosquitto_will_set) willSet;
    decltype(&mosquitto_tls_set) tlsSet;
    decltype(&mosquitto_tls_opts_set) tlsOptsSet;
    decltype(&mosquitto_connect_async) connectAsync;
    decltype(&mosquitto_strerror) strerror;
    decltype(&mosquitto_connack_string) connackString;
    decltype(&mosquitto_subscribe) subscribe;
    decltype(&mosquitto_publish) publish;
    decltype(&mosquitto_disconnect) disconnect;
    decltype(&mosquitto_socket) socket;
    decltype(&mosquitto_want_write) wantWrite;
    decltype(&mosquitto_loop_read) loopRead;
    decltype(&mosquitto_loop_write) loopWrite;
    decltype(&mosquitto_loop_misc) loopMisc;
};

// Loaded and set up once, on the first start of a link, and kept for the
// process's life; nullptr (why set) when the library or an entry point is
// missing. It brings OpenSSL with it, which a service without a broker
// should not carry.
const MqttApi* LoadMqtt(std::string& error) {
    return LoadedOnce<MqttApi>(
        [](MqttApi& api, std::string& failure) {
            void* library = OpenSharedLibrary(kMqttLibrary, &failure);
            if (library == nullptr) {
                return false;
            }
            bool ok =
                ResolveEntry(library, "mosquitto_lib_init", api.libInit) &&
                ResolveEntry(library, "mosquitto_new", api.create) &&
                ResolveEntry(library, "mosquitto_destroy", api.destroy) &&
                ResolveEntry(library, "mosquitto_connect_callback_set", api.connectCallbackSet) &&
                ResolveEntry(library, "mosquitto_message_callback_set", api.messageCallbackSet) &&
                ResolveEntry(library, "mosquitto_username_pw_set", api.usernamePwSet) &&
                ResolveEntry(library, "mosquitto_will_set", api.willSet) &&
                ResolveEntry(library, "mosquitto_tls_set", api.tlsSet) &&
                ResolveEntry(library, "mosquitto_tls_opts_set", api.tlsOptsSet) &&
                ResolveEntry(library, "mosquitto_connect_async", api.connectAsync) &&
                ResolveEntry(library, "mosquitto_strerror", api.strerror) &&
                ResolveEntry(library, "mosquitto_connack_string", api.connackString) &&
                ResolveEntry(library, "mosquitto_subscribe", api.subscribe) &&
                ResolveEntry(library, "mosquitto_publish", api.publish) &&
                ResolveEntry(library, "mosquitto_disconnect", api.disconnect) &&
                ResolveEntry(library, "mosquitto_socket", api.socket) &&
                ResolveEntry(library, "mosquitto_want_write", api.wantWrite) &&
                ResolveEntry(library, "mosquitto_loop_read", api.loopRead) &&
                ResolveEntry(library, "mosquitto_loop_write", api.loopWrite) &&
                ResolveEntry(library, "mosquitto_loop_misc", api.loopMisc);
            if (!ok) {
                failure = std::string(kMqttLibrary) + " lacks an entry point the MQTT link needs";
                return false;
            }
            api.libInit();
            return ok;
        },
        &error);
}

// Only reached once Open has made a client, so after a load that worked.
const MqttApi& Mqtt() {
    std::string unused;
    return *LoadMqtt(unused);
}

}  // namespace

CMqttLink::CMqttLink(MqttSettings settings, std::string availabilityTopic,
                     std::vector<std::string> subscriptions, Hooks hooks)
    : m_settings(std::move(settings)),
      m_availability(std::move(availabilityTopic)),
      m_subscriptions(std::move(subscriptions)),
      m_hooks(std::move(hooks)) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CMqttLink::~CMqttLink() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    Wake();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
    }
}

void CMqttLink::SetBackoff(int firstMs, int longestMs) {
    m_firstMs = firstMs;
    m_longestMs = longestMs;
}

void CMqttLink::Start() {
    std::string error;
    if (LoadMqtt(error) == nullptr) {
        WatchLine(kModule, kWatchError, "the MQTT broker cannot be used: %s", error.c_str());
    }
    m_pauseMs = m_firstMs;
    m_thread = std::thread([this] { Run(); });
}

void CMqttLink::Wake() {
    m_wake.notify_all();
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        ssize_t written = write(m_wakeFd, &one, sizeof one);
        (void)written;
    }
}

void CMqttLink::Offer(const std::vector<MqttMessage>& messages) {
    if (messages.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const MqttMessage& m : messages) {
            auto same = std::find_if(m_waiting.begin(), m_waiting.end(),
                                     [&](const MqttMessage& w) { return w.topic == m.topic; });
            if (same != m_waiting.end()) {
                *same = m;
            } else {
                m_waiting.push_back(m);
            }
        }
    }
    Wake();
}

std::size_t CMqttLink::Waiting() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_waiting.size();
}

void CMqttLink::OnConnect(mosquitto* mosq, void* self, int rc) {
    auto* link = static_cast<CMqttLink*>(self);
    if (rc != 0) {
        WatchLine(kModule, kWatchWarning, "the MQTT broker refused the connection: %s",
                  Mqtt().connackString(rc));
        link->m_connected = false;
        link->m_openedAt = -1;  // the loop drops it
        return;
    }
    link->m_connected = true;
    link->m_connections.fetch_add(1);
    link->m_pauseMs = link->m_firstMs;
    for (const std::string& topic : link->m_subscriptions) {
        Mqtt().subscribe(mosq, nullptr, topic.c_str(), kQos);
    }
    std::vector<MqttMessage> first = {{link->m_availability, "online", true}};
    if (link->m_hooks.onConnect) {
        for (MqttMessage& m : link->m_hooks.onConnect()) {
            first.push_back(std::move(m));
        }
    }
    std::lock_guard<std::mutex> lock(link->m_lock);
    // What waits is newer than the hook's copy only for a topic the hook
    // does not have (events); a retained topic's latest is the hook's.
    for (MqttMessage& w : link->m_waiting) {
        const bool covered = std::any_of(first.begin(), first.end(),
                                         [&](const MqttMessage& f) { return f.topic == w.topic; });
        if (!covered) {
            first.push_back(std::move(w));
        }
    }
    link->m_waiting = std::move(first);
    WatchLine(kModule, kWatchProgress, "connected to the MQTT broker %s",
              link->m_settings.host.c_str());
}

void CMqttLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* link = static_cast<CMqttLink*>(self);
    if (link->m_hooks.onMessage && message->topic != nullptr) {
        link->m_hooks.onMessage(message->topic,
                                std::string(static_cast<const char*>(message->payload),
                                            static_cast<std::size_t>(message->payloadlen)),
                                message->retain);
    }
}

bool CMqttLink::Open() {
    std::string error;
    if (LoadMqtt(error) == nullptr) {
        return false;
    }
    m_mosq = Mqtt().create(m_settings.clientId.c_str(), true, this);
    if (m_mosq == nullptr) {
        return false;
    }
    Mqtt().connectCallbackSet(m_mosq, &CMqttLink::OnConnect);
    Mqtt().messageCallbackSet(m_mosq, &CMqttLink::OnMessage);
    if (!m_settings.user.empty()) {
        Mqtt().usernamePwSet(m_mosq, m_settings.user.c_str(),
                             m_settings.password.empty() ? nullptr : m_settings.password.c_str());
    }
    Mqtt().willSet(m_mosq, m_availability.c_str(), 7, "offline", kQos, true);
    if (m_settings.tls) {
        const char* caFile = m_settings.caFile.empty() ? nullptr : m_settings.caFile.c_str();
        const char* caPath = caFile == nullptr ? "/etc/ssl/certs" : nullptr;
        if (Mqtt().tlsSet(m_mosq, caFile, caPath, nullptr, nullptr, nullptr) != MOSQ_ERR_SUCCESS) {
            WatchLine(kModule, kWatchWarning, "the MQTT broker's authorities cannot be read: %s",
                      m_settings.caFile.c_str());
            return false;
        }
        Mqtt().tlsOptsSet(m_mosq, 1, nullptr, nullptr);
    }
    const int rc =
        Mqtt().connectAsync(m_mosq, m_settings.host.c_str(), m_settings.port, kKeepAliveSec);
    if (rc != MOSQ_ERR_SUCCESS) {
        WatchLine(kModule, kWatchDetail, "the MQTT broker %s cannot be reached: %s",
                  m_settings.host.c_str(),
                  rc == MOSQ_ERR_ERRNO ? strerror(errno) : Mqtt().strerror(rc));
        return false;
    }
    m_openedAt = NowMs();
    return true;
}

void CMqttLink::Drop(const char* why) {
    if (m_mosq != nullptr) {
        Mqtt().destroy(m_mosq);
        m_mosq = nullptr;
    }
    if (m_connected.exchange(false)) {
        WatchLine(kModule, kWatchWarning,
                  "the MQTT broker %s is gone (%s): tried again with back-off",
                  m_settings.host.c_str(), why);
    }
    m_failures.fetch_add(1);
}

void CMqttLink::Pause(int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
}

bool CMqttLink::Flush() {
    std::vector<MqttMessage> batch;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        batch.swap(m_waiting);
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const MqttMessage& m = batch[i];
        const int rc =
            Mqtt().publish(m_mosq, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                           m.payload.data(), kQos, m.retain);
        if (rc != MOSQ_ERR_SUCCESS) {
            // Back at the front, unless a newer one came meanwhile.
            std::vector<MqttMessage> rest(batch.begin() + static_cast<long>(i), batch.end());
            Offer(rest);
            return false;
        }
    }
    return true;
}

void CMqttLink::Goodbye() {
    if (m_mosq == nullptr || !m_connected) {
        return;
    }
    Mqtt().publish(m_mosq, nullptr, m_availability.c_str(), 7, "offline", kQos, true);
    Mqtt().disconnect(m_mosq);
    const long long until = NowMs() + 2000;
    while (NowMs() < until) {
        pollfd p{Mqtt().socket(m_mosq), POLLOUT, 0};
        if (p.fd < 0 || poll(&p, 1, 50) < 0) {
            break;
        }
        if (Mqtt().loopWrite(m_mosq, 1) != MOSQ_ERR_SUCCESS || !Mqtt().wantWrite(m_mosq)) {
            break;
        }
    }
}

void CMqttLink::Run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop) {
                break;
            }
        }
        if (m_mosq == nullptr) {
            if (!Open()) {
                Drop("no connection");
                Pause(m_pauseMs);
                m_pauseMs = std::min(m_pauseMs * 2, m_longestMs);
                continue;
            }
        }
        if (m_connected && !Flush()) {
            Drop("a message could not be sent");
            continue;
        }
        pollfd p[2] = {{Mqtt().socket(m_mosq), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (Mqtt().wantWrite(m_mosq)) {
            p[0].events |= POLLOUT;
        }
        if (poll(p, 2, 1000) < 0 && errno != EINTR) {
            Drop("poll failed");
            continue;
        }
        if (p[1].revents & POLLIN) {
            uint64_t count = 0;
            ssize_t got = read(m_wakeFd, &count, sizeof count);
            (void)got;
        }
        int rc = MOSQ_ERR_SUCCESS;
        if (p[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            rc = Mqtt().loopRead(m_mosq, 1);
        }
        if (rc == MOSQ_ERR_SUCCESS && (p[0].revents & POLLOUT)) {
            rc = Mqtt().loopWrite(m_mosq, 1);
        }
        if (rc == MOSQ_ERR_SUCCESS) {
            rc = Mqtt().loopMisc(m_mosq);
        }
        const bool refused = m_openedAt < 0;
        const bool unanswered = !m_connected && NowMs() - m_openedAt > kAnswerMs;
        if (rc != MOSQ_ERR_SUCCESS || refused || unanswered) {
            Drop(refused ? "refused" : unanswered ? "no answer" : Mqtt().strerror(rc));
            Pause(m_pauseMs);
            m_pauseMs = std::min(m_pauseMs * 2, m_longestMs);
        }
    }
    Goodbye();
    if (m_mosq != nullptr) {
        Mqtt().destroy(m_mosq);
        m_mosq = nullptr;
    }
}
