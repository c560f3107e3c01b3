// CMetricsServer: serves the metrics at /metrics over HTTP (libmicrohttpd,
// its own thread), on the one address and port of [METRICS] listen; any
// other path is 404, any method but GET and HEAD 405. Connections are
// bounded in number and time, so a scraper that hangs holds nothing else up.
#pragma once

#include <functional>
#include <string>

#include "contracts/export.h"

struct MHD_Daemon;

class AW_EXPORT CMetricsServer {
public:
    // render: the text to serve, called on the server's thread.
    explicit CMetricsServer(std::function<std::string()> render);
    ~CMetricsServer();
    CMetricsServer(const CMetricsServer&) = delete;
    CMetricsServer& operator=(const CMetricsServer&) = delete;

    // Listens on address:port (port 0: any free one). false when it cannot
    // (logged).
    bool Start(const std::string& address, int port);
    // The port listened on; 0 before Start.
    int Port() const { return m_port; }

private:
    std::function<std::string()> m_render;
    MHD_Daemon* m_daemon = nullptr;
    int m_port = 0;
};
