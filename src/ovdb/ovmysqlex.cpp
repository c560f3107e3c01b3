// The MySQL++ backend. MySQL++ is used with its exceptions switched off and
// every call is still fenced, since nothing may throw out of OvDB.
#include "ovdb/ovmysqlex.h"

#include <strings.h>

#include <mysql++/mysql++.h>
#include <cstdlib>
#include <vector>

#include "ovapi/numbertext.h"
#include "ovapi/watch.h"
#include "ovdb/dbwatch.h"
#include "ovdb/sqldate.h"

namespace {

constexpr const char* kModule = "OvDB.dll";
constexpr const char* kNotConnected = "Quary before Must Connected,Now Connection is NULL\n";
constexpr int kConnectTimeoutSeconds = 10;
// How long one read or write on the connection may wait for the server. The
// event path records an event before it warns it, so a server that hangs or
// drops off the network must fail the statement, not stop the warnings.
constexpr int kStatementTimeoutSeconds = 10;

// Tries the connection with the client library alone. MySQL++ leaks its
// client handle when a connect fails, so it is only asked to connect once
// the server has accepted these parameters; *error gets the server's text.
bool ServerAccepts(const char* database, const char* host, const char* user, const char* password,
                   std::string* error) {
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
    unsigned timeout = kConnectTimeoutSeconds;
    mysql_options(probe, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    unsigned ioTimeout = kStatementTimeoutSeconds;
    mysql_options(probe, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
    mysql_options(probe, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
    bool ok = mysql_real_connect(probe, address.c_str(), user, password, database, port, socketPath,
                                 0) != nullptr;
    if (!ok) {
        *error = mysql_error(probe);
    }
    mysql_close(probe);
    return ok;
}

}  // namespace

COvMySqlEx::COvMySqlEx() : m_dialect(SqlDialect::kMariaDb) {}

COvMySqlEx::~COvMySqlEx() {
    try {
        m_result.reset();
        if (m_connection) {
            m_connection->disconnect();
        }
        m_connection.reset();
    } catch (...) {
    }
}

int COvMySqlEx::Connect(const char* database, const char* host, const char* user,
                        const char* password) {
    const bool haveDb = database != nullptr && *database != '\0';
    const bool haveHost = host != nullptr && *host != '\0';
    if (!haveDb && !haveHost) {
        WatchErrorBlock(kModule, __FILE__, __LINE__, "DbName || host");
    }
    if (!haveDb || !haveHost) {
        return 0;
    }
    try {
        m_result.reset();
        m_connection.reset();
        std::string refused;
        if (!ServerAccepts(database, host, user, password, &refused)) {
            DbWatch(kWatchError, "connect database fail!");
            DbWatch(kWatchError, refused.c_str());
            return 0;
        }
        auto connection = std::make_unique<mysqlpp::Connection>(false);
        connection->set_option(new mysqlpp::SetCharsetNameOption("utf8mb4"));
        connection->set_option(new mysqlpp::ConnectTimeoutOption(kConnectTimeoutSeconds));
        connection->set_option(new mysqlpp::ReadTimeoutOption(kStatementTimeoutSeconds));
        connection->set_option(new mysqlpp::WriteTimeoutOption(kStatementTimeoutSeconds));
        // Programs keep one connection for their whole life; a server restart
        // must not end their event log.
        connection->set_option(new mysqlpp::ReconnectOption(true));
        if (!connection->connect(database, host, user, password)) {
            DbWatch(kWatchError, "connect database fail!");
            InitWatch(kModule, kWatchError);
            Watch("%s", connection->error());
            return 0;
        }
        // Table names may be case sensitive on the server: learn its spelling.
        mysqlpp::Query query = connection->query();
        const char kShowTables[] = "SHOW TABLES";
        mysqlpp::StoreQueryResult tables = query.store(kShowTables, sizeof(kShowTables) - 1);
        std::vector<std::string> names;
        for (const mysqlpp::Row& row : tables) {
            if (row.size() > 0) {
                names.emplace_back(row[0].data(), row[0].length());
            }
        }
        m_dialect = CJetDialect(SqlDialect::kMariaDb);
        m_dialect.AddTableNames(names);
        m_connection = std::move(connection);
    } catch (const std::exception& e) {
        m_connection.reset();
        DbWatch(kWatchError, "connect database fail!");
        DbWatch(kWatchError, e.what());
        return 0;
    }
    DbWatch(kWatchDetail, "connect database success!");
    return 1;
}

int COvMySqlEx::Open(const char* sql) {
    if (!StatementCanRun(m_connection != nullptr, sql, kNotConnected)) {
        return 0;
    }
    // A rejected query leaves no result, so its caller cannot read stale rows.
    m_result.reset();
    m_row = 0;
    std::string translated;
    std::string error;
    if (!m_dialect.Translate(sql, &translated, &error)) {
        InitWatch(kModule, kWatchWarning);
        Watch("QueryError %d\n", 0);
        DbWatch(kWatchWarning, error.c_str());
        return 0;
    }
    try {
        mysqlpp::Query query = m_connection->query();
        mysqlpp::StoreQueryResult result = query.store(translated.data(), translated.size());
        if (!result && query.errnum() != 0) {
            InitWatch(kModule, kWatchWarning);
            Watch("QueryError %d\n", query.errnum());
            DbWatch(kWatchWarning, query.error());
            return 0;
        }
        m_result = std::make_unique<mysqlpp::StoreQueryResult>(result);
    } catch (const std::exception& e) {
        m_result.reset();
        InitWatch(kModule, kWatchWarning);
        Watch("QueryError %d\n", m_connection->errnum());
        DbWatch(kWatchWarning, e.what());
        return 0;
    }
    DbWatch(kWatchDetail, sql);
    return 1;
}

int COvMySqlEx::ExecuteSQL(const char* sql) {
    if (!StatementCanRun(m_connection != nullptr, sql, kNotConnected)) {
        return 0;
    }
    std::string translated;
    std::string error;
    if (!m_dialect.Translate(sql, &translated, &error)) {
        DbWatch(kWatchProgress, error.c_str());
        return 0;
    }
    unsigned long long insertId = 0;
    unsigned long long rows = 0;
    try {
        mysqlpp::Query query = m_connection->query();
        mysqlpp::SimpleResult result = query.execute(translated.data(), translated.size());
        if (!result) {
            DbWatch(kWatchProgress, query.error());
            return 0;
        }
        insertId = result.insert_id();
        rows = result.rows();
    } catch (const std::exception& e) {
        DbWatch(kWatchProgress, e.what());
        return 0;
    }
    DbWatch(kWatchDetail, sql);
    DbWatch(kWatchProgress, "Exexcute sql sentence success!");
    if (insertId > 0) {
        return static_cast<int>(insertId);
    }
    if (rows > 0) {
        return static_cast<int>(rows);
    }
    return 1;
}

int COvMySqlEx::MoveFirst() {
    if (!m_result) {
        return 0;
    }
    m_row = 0;
    return 1;
}

int COvMySqlEx::MoveNext() {
    if (!m_result) {
        return 0;
    }
    // The index stops at the row count: a further MoveNext stays at the end.
    if (m_row < m_result->size()) {
        ++m_row;
    }
    return m_row < m_result->size() ? 1 : 0;
}

int COvMySqlEx::IsEof() {
    return !m_result || m_row >= m_result->size() ? 1 : 0;
}

int COvMySqlEx::GetRecordCount() {
    if (!m_result) {
        return -1;
    }
    return static_cast<int>(m_result->size());
}

bool COvMySqlEx::FieldText(const char* field, std::string* text) const {
    text->clear();
    if (!m_result || m_row >= m_result->size() || field == nullptr) {
        return false;
    }
    try {
        const size_t columns = m_result->num_fields();
        for (size_t c = 0; c < columns; ++c) {
            if (strcasecmp(m_result->field_name(static_cast<int>(c)).c_str(), field) == 0) {
                const mysqlpp::String& value = (*m_result)[m_row].at(c);
                if (!value.is_null()) {
                    text->assign(value.data(), value.length());
                }
                return true;
            }
        }
    } catch (const std::exception&) {
    }
    return false;
}

int COvMySqlEx::GetIntValue(const char* field) {
    if (!FieldText(field, &m_buffer)) {
        DbWatch(kWatchError, "GetIntValueEx(LPCSTR lpFieldName) fail!");
        return 0;
    }
    return std::atoi(m_buffer.c_str());
}

float COvMySqlEx::GetFloatValue(const char* field) {
    if (!FieldText(field, &m_buffer)) {
        DbWatch(kWatchError, "GetFloatValueEx(LPCSTR lpFieldName) fail!");
        return 0;
    }
    return static_cast<float>(CTextToDouble(m_buffer.c_str()));
}

std::string_view COvMySqlEx::GetStringValue(const char* field) {
    if (!FieldText(field, &m_buffer)) {
        DbWatch(kWatchError, "GetStringValueEx(LPCSTR lpFieldName) fail!");
    }
    return m_buffer;
}

SYSTEMTIME COvMySqlEx::GetDateTimeValue(const char* field) {
    SYSTEMTIME value{};
    if (!FieldText(field, &m_buffer)) {
        DbWatch(kWatchError, "GetDateTimeValueEx(LPCSTR lpFieldName) fail!");
    } else if (ParseSqlDate(m_buffer, &value)) {
        return value;
    }
    return MakeSystemTime(2000, 1, 1);
}
