// The server backend: the Jet translation and the facade's results over a
// connection of the plugin OvDBMySql.
#include "ovdb/ovmysqlex.h"

#include <strings.h>

#include <cstdlib>
#include <vector>

#include "ovapi/numbertext.h"
#include "ovapi/watch.h"
#include "ovdb/dbwatch.h"
#include "ovdb/serverlink.h"
#include "ovdb/serverlinkloader.h"
#include "ovdb/sqldate.h"

namespace {

constexpr const char* kModule = "OvDB.dll";
constexpr const char* kNotConnected = "Quary before Must Connected,Now Connection is NULL\n";
constexpr int kConnectTimeoutSeconds = 10;
// How long one read or write on the connection may wait for the server. The
// event path records an event before it warns it, so a server that hangs or
// drops off the network must fail the statement, not stop the warnings.
constexpr int kStatementTimeoutSeconds = 10;

}  // namespace

COvMySqlEx::COvMySqlEx() : m_dialect(SqlDialect::kMariaDb) {}

COvMySqlEx::~COvMySqlEx() = default;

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
    m_result.reset();
    m_connection.reset();
    std::string error;
    std::unique_ptr<CServerLink> link = NewServerLink(&error);
    if (!link) {
        WatchLine(kModule, kWatchError, "connect database fail!");
        WatchLine(kModule, kWatchError, "%s", error.c_str());
        return 0;
    }
    if (!link->Connect(database, host, user != nullptr ? user : "",
                       password != nullptr ? password : "", kConnectTimeoutSeconds,
                       kStatementTimeoutSeconds, &error)) {
        WatchLine(kModule, kWatchError, "connect database fail!");
        WatchLine(kModule, kWatchError, "%s", error.c_str());
        return 0;
    }
    // Table names may be case sensitive on the server: learn its spelling.
    CServerResult tables;
    int errnum = 0;
    std::vector<std::string> names;
    if (link->Query("SHOW TABLES", &tables, &errnum, &error)) {
        for (const auto& row : tables.rows) {
            if (!row.empty() && row[0]) {
                names.push_back(*row[0]);
            }
        }
    }
    m_dialect = CJetDialect(SqlDialect::kMariaDb);
    m_dialect.AddTableNames(names);
    m_connection = std::move(link);
    WatchLine(kModule, kWatchDetail, "connect database success!");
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
        WatchLine(kModule, kWatchWarning, "QueryError %d\n", 0);
        WatchLine(kModule, kWatchWarning, "%s", error.c_str());
        return 0;
    }
    auto result = std::make_unique<CServerResult>();
    int errnum = 0;
    if (!m_connection->Query(translated, result.get(), &errnum, &error)) {
        WatchLine(kModule, kWatchWarning, "QueryError %d\n", errnum);
        WatchLine(kModule, kWatchWarning, "%s", error.c_str());
        return 0;
    }
    m_result = std::move(result);
    WatchLine(kModule, kWatchDetail, "%s", sql);
    return 1;
}

int COvMySqlEx::ExecuteSQL(const char* sql) {
    if (!StatementCanRun(m_connection != nullptr, sql, kNotConnected)) {
        return 0;
    }
    std::string translated;
    std::string error;
    if (!m_dialect.Translate(sql, &translated, &error)) {
        WatchLine(kModule, kWatchProgress, "%s", error.c_str());
        return 0;
    }
    unsigned long long insertId = 0;
    unsigned long long rows = 0;
    if (!m_connection->Execute(translated, &insertId, &rows, &error)) {
        WatchLine(kModule, kWatchProgress, "%s", error.c_str());
        return 0;
    }
    WatchLine(kModule, kWatchDetail, "%s", sql);
    WatchLine(kModule, kWatchProgress, "Exexcute sql sentence success!");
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
    if (m_row < m_result->rows.size()) {
        ++m_row;
    }
    return m_row < m_result->rows.size() ? 1 : 0;
}

int COvMySqlEx::IsEof() {
    return !m_result || m_row >= m_result->rows.size() ? 1 : 0;
}

int COvMySqlEx::GetRecordCount() {
    if (!m_result) {
        return -1;
    }
    return static_cast<int>(m_result->rows.size());
}

const std::optional<std::string>* COvMySqlEx::Field(const char* field) const {
    if (!m_result || m_row >= m_result->rows.size() || field == nullptr) {
        return nullptr;
    }
    const std::vector<std::optional<std::string>>& row = m_result->rows[m_row];
    for (size_t c = 0; c < m_result->columns.size() && c < row.size(); ++c) {
        if (strcasecmp(m_result->columns[c].c_str(), field) == 0) {
            return &row[c];
        }
    }
    return nullptr;
}

int COvMySqlEx::GetIntValue(const char* field) {
    const std::optional<std::string>* value = Field(field);
    if (value == nullptr) {
        WatchLine(kModule, kWatchError, "GetIntValueEx(LPCSTR lpFieldName) fail!");
        return 0;
    }
    return *value ? std::atoi((*value)->c_str()) : 0;
}

float COvMySqlEx::GetFloatValue(const char* field) {
    const std::optional<std::string>* value = Field(field);
    if (value == nullptr) {
        WatchLine(kModule, kWatchError, "GetFloatValueEx(LPCSTR lpFieldName) fail!");
        return 0;
    }
    return *value ? static_cast<float>(CTextToDouble((*value)->c_str())) : 0;
}

std::string_view COvMySqlEx::GetStringValue(const char* field) {
    const std::optional<std::string>* value = Field(field);
    if (value == nullptr) {
        WatchLine(kModule, kWatchError, "GetStringValueEx(LPCSTR lpFieldName) fail!");
        return {};
    }
    // The stored row's own text: no other getter touches it.
    return *value ? std::string_view(**value) : std::string_view();
}

SYSTEMTIME COvMySqlEx::GetDateTimeValue(const char* field) {
    SYSTEMTIME value{};
    const std::optional<std::string>* text = Field(field);
    if (text == nullptr) {
        WatchLine(kModule, kWatchError, "GetDateTimeValueEx(LPCSTR lpFieldName) fail!");
    } else if (*text && ParseSqlDate(**text, &value)) {
        return value;
    }
    return MakeSystemTime(2000, 1, 1);
}
