// The MySQL++ connection behind OvDB's server backend, and the plugin's
// entry point.
#include "ovdbmysql/mysqllink.h"

#include <mysql++/mysql++.h>
#include <cstdlib>
#include <exception>

#include "contracts/export.h"

namespace {

// Tries the connection with the client library alone. MySQL++ leaks its
// client handle when a connect fails, so it is only asked to connect once
// the server has accepted these parameters; *error gets the server's text.
bool ServerAccepts(const char* database, const char* host, const char* user, const char* password,
                   unsigned connectSeconds, unsigned ioSeconds, std::string* error) {
    std::string address = host;
    const char* socketPath = nullptr;
    unsigned port = 0;
    if (address[0] == '/') {
        socketPath = host;
        address = "localhost";
    } else if (size_t colon = address.rfind(':'); colon != std::string::npos) {
        port = static_cast<unsigned>(std::atoi(address.c_str() + colon + 1));
        address.resize(colon);
    }
    MYSQL* probe = mysql_init(nullptr);
    if (probe == nullptr) {
        *error = "out of memory";
        return false;
    }
    mysql_options(probe, MYSQL_OPT_CONNECT_TIMEOUT, &connectSeconds);
    mysql_options(probe, MYSQL_OPT_READ_TIMEOUT, &ioSeconds);
    mysql_options(probe, MYSQL_OPT_WRITE_TIMEOUT, &ioSeconds);
    bool ok = mysql_real_connect(probe, address.c_str(), user, password, database, port, socketPath,
                                 0) != nullptr;
    if (!ok) {
        *error = mysql_error(probe);
    }
    mysql_close(probe);
    return ok;
}

}  // namespace

CMySqlLink::CMySqlLink() = default;

CMySqlLink::~CMySqlLink() {
    try {
        if (m_connection) {
            m_connection->disconnect();
        }
        m_connection.reset();
    } catch (...) {
    }
}

bool CMySqlLink::Connect(const char* database, const char* host, const char* user,
                         const char* password, int connectSeconds, int ioSeconds,
                         std::string* error) {
    try {
        m_connection.reset();
        const unsigned connectLimit = static_cast<unsigned>(connectSeconds);
        const unsigned ioLimit = static_cast<unsigned>(ioSeconds);
        if (!ServerAccepts(database, host, user, password, connectLimit, ioLimit, error)) {
            return false;
        }
        auto connection = std::make_unique<mysqlpp::Connection>(false);
        connection->set_option(new mysqlpp::SetCharsetNameOption("utf8mb4"));
        connection->set_option(new mysqlpp::ConnectTimeoutOption(connectLimit));
        connection->set_option(new mysqlpp::ReadTimeoutOption(ioLimit));
        connection->set_option(new mysqlpp::WriteTimeoutOption(ioLimit));
        // Programs keep one connection for their whole life; a server restart
        // must not end their event log.
        connection->set_option(new mysqlpp::ReconnectOption(true));
        if (!connection->connect(database, host, user, password)) {
            *error = connection->error();
            return false;
        }
        m_connection = std::move(connection);
        return true;
    } catch (const std::exception& e) {
        m_connection.reset();
        *error = e.what();
        return false;
    } catch (...) {
        m_connection.reset();
        *error = "unknown failure";
        return false;
    }
}

bool CMySqlLink::Query(std::string_view sql, CServerResult* result, int* errnum,
                       std::string* error) {
    result->columns.clear();
    result->rows.clear();
    *errnum = 0;
    if (!m_connection) {
        *error = "not connected";
        return false;
    }
    try {
        mysqlpp::Query query = m_connection->query();
        mysqlpp::StoreQueryResult stored = query.store(sql.data(), sql.size());
        if (!stored && query.errnum() != 0) {
            *errnum = static_cast<int>(query.errnum());
            *error = query.error();
            return false;
        }
        const size_t columns = stored.num_fields();
        for (size_t c = 0; c < columns; ++c) {
            result->columns.push_back(stored.field_name(static_cast<int>(c)));
        }
        result->rows.reserve(stored.num_rows());
        for (const mysqlpp::Row& row : stored) {
            std::vector<std::optional<std::string>>& cells = result->rows.emplace_back();
            cells.reserve(columns);
            for (size_t c = 0; c < columns && c < row.size(); ++c) {
                const mysqlpp::String& value = row.at(c);
                if (value.is_null()) {
                    cells.emplace_back();
                } else {
                    cells.emplace_back(std::string(value.data(), value.length()));
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        *errnum = static_cast<int>(m_connection->errnum());
        *error = e.what();
    } catch (...) {
        *error = "unknown failure";
    }
    result->columns.clear();
    result->rows.clear();
    return false;
}

bool CMySqlLink::Execute(std::string_view sql, unsigned long long* insertId,
                         unsigned long long* rows, std::string* error) {
    *insertId = 0;
    *rows = 0;
    if (!m_connection) {
        *error = "not connected";
        return false;
    }
    try {
        mysqlpp::Query query = m_connection->query();
        mysqlpp::SimpleResult done = query.execute(sql.data(), sql.size());
        if (!done) {
            *error = query.error();
            return false;
        }
        *insertId = done.insert_id();
        *rows = done.rows();
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
    } catch (...) {
        *error = "unknown failure";
    }
    return false;
}

extern "C" AW_EXPORT CServerLink* AwNewServerLink(int version) {
    if (version != kServerLinkVersion) {
        return nullptr;
    }
    try {
        return new CMySqlLink;
    } catch (...) {
        return nullptr;
    }
}
