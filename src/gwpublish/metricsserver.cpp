// /metrics over libmicrohttpd, loaded when the server first starts: the
// library brings GnuTLS and its set-up, some 2.5 MB of a service's memory
// that has no use while [METRICS] is off.
#include "gwpublish/metricsserver.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>

#include "ovapi/sharedlibrary.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "GwPublish.dll";
constexpr unsigned kMaxConnections = 16;
constexpr unsigned kTimeoutSec = 10;
// The library's soname, stable since 2014.
constexpr const char* kHttpLibrary = "libmicrohttpd.so.12";

// The entry points of libmicrohttpd that the server uses.
struct HttpApi {
    decltype(&MHD_start_daemon) startDaemon;
    decltype(&MHD_stop_daemon) stopDaemon;
    decltype(&MHD_get_daemon_info) daemonInfo;
    decltype(&MHD_create_response_from_buffer) createResponse;
    decltype(&MHD_add_response_header) addHeader;
    decltype(&MHD_queue_response) queueResponse;
    decltype(&MHD_destroy_response) destroyResponse;
};

// Loaded once and kept for the process's life; nullptr (why set) when the
// library or one of its entry points is missing.
const HttpApi* LoadHttp(std::string& error) {
    return LoadedOnce<HttpApi>(
        [](HttpApi& api, std::string& failure) {
            void* library = OpenSharedLibrary(kHttpLibrary, &failure);
            if (library == nullptr) {
                return false;
            }
            bool ok =
                ResolveEntry(library, "MHD_start_daemon", api.startDaemon) &&
                ResolveEntry(library, "MHD_stop_daemon", api.stopDaemon) &&
                ResolveEntry(library, "MHD_get_daemon_info", api.daemonInfo) &&
                ResolveEntry(library, "MHD_create_response_from_buffer", api.createResponse) &&
                ResolveEntry(library, "MHD_add_response_header", api.addHeader) &&
                ResolveEntry(library, "MHD_queue_response", api.queueResponse) &&
                ResolveEntry(library, "MHD_destroy_response", api.destroyResponse);
            if (!ok) {
                failure =
                    std::string(kHttpLibrary) + " lacks an entry point the metrics server needs";
            }
            return ok;
        },
        &error);
}

// Only reached from the daemon's thread, so after a load that worked.
const HttpApi& Http() {
    std::string unused;
    return *LoadHttp(unused);
}

MHD_Result Reply(MHD_Connection* connection, unsigned status, const std::string& body,
                 const char* type) {
    const HttpApi& http = Http();
    MHD_Response* response =
        http.createResponse(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return MHD_NO;
    }
    http.addHeader(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    const MHD_Result result = http.queueResponse(connection, status, response);
    http.destroyResponse(response);
    return result;
}

MHD_Result Answer(void* self, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char*, size_t*, void**) {
    auto* render = static_cast<std::function<std::string()>*>(self);
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
        return Reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "GET only\n", "text/plain");
    }
    if (std::strcmp(url, "/metrics") != 0) {
        return Reply(connection, MHD_HTTP_NOT_FOUND, "the metrics are at /metrics\n", "text/plain");
    }
    return Reply(connection, MHD_HTTP_OK, (*render)(), "text/plain; version=0.0.4; charset=utf-8");
}

}  // namespace

CMetricsServer::CMetricsServer(std::function<std::string()> render) : m_render(std::move(render)) {}

CMetricsServer::~CMetricsServer() {
    if (m_daemon != nullptr) {
        Http().stopDaemon(m_daemon);
    }
}

bool CMetricsServer::Start(const std::string& address, int port) {
    std::string error;
    const HttpApi* http = LoadHttp(error);
    if (http == nullptr) {
        WatchLine(kModule, kWatchError, "/metrics cannot be served: %s", error.c_str());
        return false;
    }
    sockaddr_storage where{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD;
    sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(&where);
    sockaddr_in6* v6 = reinterpret_cast<sockaddr_in6*>(&where);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        flags |= MHD_USE_IPv6;
    } else {
        return false;
    }
    m_daemon = http->startDaemon(flags, static_cast<uint16_t>(port), nullptr, nullptr, &Answer,
                                 &m_render, MHD_OPTION_SOCK_ADDR, &where,
                                 MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
                                 MHD_OPTION_CONNECTION_TIMEOUT, kTimeoutSec, MHD_OPTION_END);
    if (m_daemon == nullptr) {
        WatchLine(kModule, kWatchError,
                  "/metrics cannot be served on %s port %d (in use, or not this computer's)",
                  address.c_str(), port);
        return false;
    }
    const MHD_DaemonInfo* info = http->daemonInfo(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = info != nullptr ? info->port : port;
    return true;
}
