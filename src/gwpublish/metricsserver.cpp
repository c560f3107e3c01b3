// /metrics over libmicrohttpd.
#include "gwpublish/metricsserver.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>

#include "ovapi/watch.h"

namespace {

const char* const kModule = "GwPublish.dll";
constexpr unsigned kMaxConnections = 16;
constexpr unsigned kTimeoutSec = 10;

MHD_Result Reply(MHD_Connection* connection, unsigned status, const std::string& body,
                 const char* type) {
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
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
        MHD_stop_daemon(m_daemon);
    }
}

bool CMetricsServer::Start(const std::string& address, int port) {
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
    m_daemon =
        MHD_start_daemon(flags, static_cast<uint16_t>(port), nullptr, nullptr, &Answer, &m_render,
                         MHD_OPTION_SOCK_ADDR, &where, MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
                         MHD_OPTION_CONNECTION_TIMEOUT, kTimeoutSec, MHD_OPTION_END);
    if (m_daemon == nullptr) {
        WatchLine(kModule, kWatchError,
                  "/metrics cannot be served on %s port %d (in use, or not this computer's)",
                  address.c_str(), port);
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = info != nullptr ? info->port : port;
    return true;
}
