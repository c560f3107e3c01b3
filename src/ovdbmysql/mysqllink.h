// CMySqlLink: a connection to a MySQL / MariaDB server over MySQL++ and the
// MariaDB client library, for the server backend of OvDB (serverlink.h).
// MySQL++ runs with its exceptions switched off and every call is still
// fenced: nothing leaves this library by exception.
#pragma once

#include <memory>

#include "ovdb/serverlink.h"

namespace mysqlpp {
class Connection;
}  // namespace mysqlpp

class CMySqlLink : public CServerLink {
public:
    CMySqlLink();
    ~CMySqlLink() override;
    CMySqlLink(const CMySqlLink&) = delete;
    CMySqlLink& operator=(const CMySqlLink&) = delete;

    bool Connect(const char* database, const char* host, const char* user, const char* password,
                 int connectSeconds, int ioSeconds, std::string* error) override;
    bool Query(std::string_view sql, CServerResult* result, int* errnum,
               std::string* error) override;
    bool Execute(std::string_view sql, unsigned long long* insertId, unsigned long long* rows,
                 std::string* error) override;

private:
    std::unique_ptr<mysqlpp::Connection> m_connection;
};
