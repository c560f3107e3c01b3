// CServerLink: the few things the server backend (COvMySqlEx) asks of a
// MySQL / MariaDB client connection. The client library (MySQL++ over the
// MariaDB connector, with its TLS stack) lives in the plugin library
// OvDBMySql, which OvDB loads only when a program connects to a server
// (NewServerLink): a program on the embedded database never maps it.
// Nothing throws across this interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rows of one query, read whole.
struct CServerResult {
    std::vector<std::string> columns;
    // One entry per column in each row; no value: NULL.
    std::vector<std::vector<std::optional<std::string>>> rows;
};

class CServerLink {
public:
    virtual ~CServerLink() = default;

    // Connects; host is "name", "name:port" or the path of a Unix socket.
    // The connect, and every later read or write, waits at most the given
    // seconds. false with the client's or the server's text in *error.
    virtual bool Connect(const char* database, const char* host, const char* user,
                         const char* password, int connectSeconds, int ioSeconds,
                         std::string* error) = 0;
    // Runs a query and reads all of its rows. false with the server's error
    // number (0 when it gave none) and text.
    virtual bool Query(std::string_view sql, CServerResult* result, int* errnum,
                       std::string* error) = 0;
    // Runs a statement without rows: the generated id of a new row (0:
    // none) and the affected rows. false with the server's text.
    virtual bool Execute(std::string_view sql, unsigned long long* insertId,
                         unsigned long long* rows, std::string* error) = 0;
};

// The plugin's one entry point: a new, unconnected link, or null when the
// plugin was built for another version of this interface.
inline constexpr const char* kServerLinkEntry = "AwNewServerLink";
inline constexpr int kServerLinkVersion = 1;
using NewServerLinkFunction = CServerLink* (*)(int version);
