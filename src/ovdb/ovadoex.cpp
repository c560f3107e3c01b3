// The SQLite backend. Every statement runs under the process lock, which also
// keeps sqlite3_errmsg() tied to the statement that failed.
#include "ovdb/ovadoex.h"

#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "ovapi/numbertext.h"
#include "ovapi/processpath.h"
#include "ovapi/text.h"
#include "ovapi/trustedfile.h"
#include "ovapi/watch.h"
#include "ovdb/dbwatch.h"
#include "ovdb/sqldate.h"

namespace {

constexpr const char* kModule = "OvDB.dll";
constexpr const char* kNotConnected = "database disconnect!";
// A result keeps all its text in one buffer addressed by 32-bit offsets.
constexpr size_t kMaxResultText = 0xFFFFFFFFu;

struct SharedConnection {
    std::recursive_mutex lock;
    sqlite3* db = nullptr;
    int references = 0;
};

SharedConnection& Shared() {
    static SharedConnection* shared = new SharedConnection;  // outlives static destructors
    return *shared;
}

// The system's own words stay in the log file; the journal says it in English.
void LogOpenError(const std::string& message) {
    WatchLineTexts(kModule, kWatchWarning, ("数据库打开出错!\r\n错误信息:" + message).c_str(),
                   ("the event database cannot be opened: " + message).c_str());
}

void LogCommandError(int level, const std::string& message) {
    WatchLineTexts(kModule, level, ("执行命令失败!\r\n错误信息:" + message).c_str(),
                   ("a statement on the event database failed: " + message).c_str());
}

// The value of key in an OLE DB connection string ("k=v;k=v", values may be
// quoted with " or '); empty when missing.
std::string ConnectionValue(std::string_view text, std::string_view key, bool* found) {
    *found = false;
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        if (eq == std::string_view::npos) {
            break;
        }
        std::string name(ovtext::Trim(text.substr(i, eq - i), ovtext::kWordBlanks));
        size_t v = eq + 1;
        while (v < text.size() && (text[v] == ' ' || text[v] == '\t')) {
            ++v;
        }
        std::string value;
        size_t next;
        if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
            char quote = text[v];
            size_t close = text.find(quote, v + 1);
            if (close == std::string_view::npos) {
                close = text.size();
            }
            value = std::string(text.substr(v + 1, close - v - 1));
            next = text.find(';', close);
        } else {
            next = text.find(';', v);
            value = std::string(ovtext::Trim(
                text.substr(v, next == std::string_view::npos ? std::string_view::npos : next - v),
                ovtext::kWordBlanks));
        }
        if (name.size() == key.size() && strncasecmp(name.data(), key.data(), key.size()) == 0) {
            *found = true;
            return value;
        }
        if (next == std::string_view::npos) {
            break;
        }
        i = next + 1;
    }
    return {};
}

// The file a "Data Source" names. Windows separators become '/', doubled
// separators collapse (callers join the directory and "\\gridwarden.mdb"),
// and a relative name is taken in the program directory.
std::string DataSourcePath(const std::string& source) {
    std::string path;
    for (char c : source) {
        c = c == '\\' ? '/' : c;
        if (c == '/' && !path.empty() && path.back() == '/') {
            continue;
        }
        path.push_back(c);
    }
    if (!path.empty() && path[0] != '/') {
        path = ProgramDirectory() + path;
    }
    return path;
}

// Runs one statement without rows (a pragma, say); its error text or empty.
std::string RunSimple(sqlite3* db, const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    std::string error;
    if (rc != SQLITE_OK) {
        error = message != nullptr ? message : sqlite3_errstr(rc);
    }
    sqlite3_free(message);
    return error;
}

// Whether db holds at least one of the schema's tables; *error says why not.
bool HoldsTheSchema(sqlite3* db, std::string* error) {
    std::string sql = "SELECT count(*) FROM sqlite_master WHERE type='table' AND lower(name) IN (";
    bool first = true;
    for (const char* table : SchemaTableNames()) {
        sql += first ? "'" : ",'";
        for (const char* c = table; *c != '\0'; ++c) {
            sql += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        }
        sql += "'";
        first = false;
    }
    sql += ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    const int rc = sqlite3_step(statement);
    const bool holds = rc == SQLITE_ROW && sqlite3_column_int(statement, 0) > 0;
    if (rc != SQLITE_ROW) {
        *error = sqlite3_errmsg(db);
    } else if (!holds) {
        *error =
            "the file holds none of the event database's tables (an empty file or another "
            "database; awdbinit builds one)";
    }
    sqlite3_finalize(statement);
    return holds;
}

// Jet runs one statement per command; anything after it is refused rather
// than ignored or run.
bool OnlyBlanksLeft(const char* tail) {
    for (; tail != nullptr && *tail != '\0'; ++tail) {
        if (*tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n' && *tail != ';') {
            return false;
        }
    }
    return true;
}

// Prepares the translated statement; on failure *error says why.
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql, std::string* error) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail) !=
        SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        return nullptr;
    }
    if (statement == nullptr) {
        *error = "empty SQL statement";
        return nullptr;
    }
    if (!OnlyBlanksLeft(tail)) {
        *error = "characters found after end of SQL statement";
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

// Translates a program's statement and prepares it on db, whose lock the
// caller holds; on failure logs why at level and returns nullptr.
sqlite3_stmt* Compile(const CJetDialect& dialect, sqlite3* db, const char* sql, int level) {
    std::string translated;
    std::string error;
    sqlite3_stmt* statement = nullptr;
    if (dialect.Translate(sql, &translated, &error)) {
        statement = Prepare(db, translated, &error);
    }
    if (statement == nullptr) {
        LogCommandError(level, error);
    }
    return statement;
}

}  // namespace

COvAdoEx::COvAdoEx() : m_dialect(SqlDialect::kSqlite) {}

COvAdoEx::~COvAdoEx() {
    if (!m_connected) {
        return;
    }
    SharedConnection& shared = Shared();
    std::lock_guard<std::recursive_mutex> guard(shared.lock);
    if (--shared.references <= 0) {
        shared.references = 0;
        if (shared.db != nullptr && sqlite3_close_v2(shared.db) != SQLITE_OK) {
            WatchLine(kModule, kWatchDetail, "COvAdoEx destruct error!");
        }
        shared.db = nullptr;
    }
}

namespace {
std::atomic<int> g_busyTimeoutMs{COvAdoEx::kBusyTimeoutMs};
}  // namespace

void COvAdoEx::SetBusyTimeoutMs(int ms) {
    g_busyTimeoutMs = ms > 0 ? ms : kBusyTimeoutMs;
}

int COvAdoEx::BusyTimeoutMs() {
    return g_busyTimeoutMs.load();
}

int COvAdoEx::SharedReferenceCount() {
    SharedConnection& shared = Shared();
    std::lock_guard<std::recursive_mutex> guard(shared.lock);
    return shared.references;
}

int COvAdoEx::Connect(const char* connectionString) {
    SharedConnection& shared = Shared();
    // Opening is done under the lock too, so two threads connecting at once
    // end with one shared connection and a right count.
    std::lock_guard<std::recursive_mutex> guard(shared.lock);
    if (m_connected) {
        return 1;  // this object already counts in the shared connection
    }
    if (shared.db != nullptr) {
        ++shared.references;
        m_connected = true;
        return 1;
    }
    bool found = false;
    std::string source =
        ConnectionValue(connectionString != nullptr ? connectionString : "", "Data Source", &found);
    if (!found || source.empty()) {
        LogOpenError("the connection string names no Data Source");
        return 0;
    }
    // The database is shared like the settings (trustedfile.h): a link that
    // a member of the group put under its name is not followed, and the
    // file must be a plain file of a trusted owner. SQLite is told not to
    // follow a link at the end either, so one swapped in after the check
    // is refused too.
    std::string why;
    std::string path = ResolveTrustedLinks(DataSourcePath(source), &why);
    struct stat st {};
    if (path.empty() ||
        (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !IsTrustedSharedFile(st, &why))) {
        LogOpenError((path.empty() ? why : path + " is not used: " + why));
        return 0;
    }
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE: a missing file is an error, as for Jet. No
    // mutex of SQLite's own: the process lock already serialises every use.
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc == SQLITE_OK && (stat(path.c_str(), &st) != 0 || !IsTrustedSharedFile(st, &why))) {
        // Swapped for another file between the check and the open.
        LogOpenError(path + " is not used: " + why);
        sqlite3_close_v2(db);
        return 0;
    }
    if (rc != SQLITE_OK) {
        LogOpenError(std::string(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ": " +
                     path);
        sqlite3_close_v2(db);
        return 0;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeoutMs());
    // Reading the schema proves the file is a database before anyone uses it.
    std::string error = RunSimple(db, "SELECT count(*) FROM sqlite_master");
    bool allowEmpty = false;
    const std::string empty = ConnectionValue(connectionString, "Allow Empty", &allowEmpty);
    allowEmpty = allowEmpty && (empty == "1" || strcasecmp(empty.c_str(), "true") == 0);
    if (error.empty() && !allowEmpty) {
        HoldsTheSchema(db, &error);
    }
    if (error.empty()) {
        bool wantWal = false;
        std::string journal = ConnectionValue(connectionString, "Journal Mode", &wantWal);
        wantWal = wantWal && strcasecmp(journal.c_str(), "WAL") == 0;
        bool walSafe = sqlite3_libversion_number() >= kFirstSafeWalVersion;
        if (wantWal && !walSafe) {
            WatchLine(
                kModule, kWatchWarning,
                "WAL journal refused: SQLite %s is older than 3.51.3; using the rollback journal",
                sqlite3_libversion());
        }
        std::string journalError = RunSimple(
            db, wantWal && walSafe ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
        if (!journalError.empty()) {
            // Another program may hold the file; its journal mode stays as it is.
            WatchLine(kModule, kWatchWarning, "journal mode not set: %s", journalError.c_str());
        }
        error = RunSimple(db, "PRAGMA synchronous=FULL");
    }
    if (!error.empty()) {
        LogOpenError(error + ": " + path);
        sqlite3_close_v2(db);
        return 0;
    }
    shared.db = db;
    shared.references = 1;
    m_connected = true;
    return 1;
}

void COvAdoEx::DropResult() {
    m_hasResult = false;
    m_columns.clear();
    m_cells.clear();
    m_text.clear();
    m_rowCount = 0;
    m_row = 0;
}

int COvAdoEx::Open(const char* sql) {
    if (!StatementCanRun(m_connected, sql, kNotConnected)) {
        return 0;
    }
    // A failed query leaves no result: stale rows must not pass for its rows.
    DropResult();
    SharedConnection& shared = Shared();
    std::lock_guard<std::recursive_mutex> guard(shared.lock);
    sqlite3_stmt* statement = Compile(m_dialect, shared.db, sql, kWatchError);
    if (statement == nullptr) {
        return 0;
    }
    const int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(statement, c);
        m_columns.emplace_back(name != nullptr ? name : "");
    }
    int rc = SQLITE_OK;
    bool tooLarge = false;
    while (!tooLarge && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            Cell cell{};
            switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    cell.type = kInteger;
                    cell.integer = sqlite3_column_int64(statement, c);
                    break;
                case SQLITE_FLOAT:
                    cell.type = kReal;
                    cell.real = sqlite3_column_double(statement, c);
                    break;
                case SQLITE_NULL:
                    cell.type = kNull;
                    break;
                default: {
                    cell.type = kText;
                    const void* data = sqlite3_column_blob(statement, c);
                    int size = sqlite3_column_bytes(statement, c);
                    if (m_text.size() + static_cast<size_t>(size) + 1 > kMaxResultText) {
                        tooLarge = true;
                        break;
                    }
                    cell.text.offset = static_cast<std::uint32_t>(m_text.size());
                    cell.text.length = static_cast<std::uint32_t>(size);
                    if (size > 0) {
                        m_text.append(static_cast<const char*>(data), static_cast<size_t>(size));
                    }
                    // Each text ends in a zero, so a getter can hand it out
                    // as a C string without copying it.
                    m_text.push_back('\0');
                    break;
                }
            }
            m_cells.push_back(cell);
        }
        ++m_rowCount;
    }
    if (tooLarge || rc != SQLITE_DONE) {
        const std::string error = tooLarge ? "the result holds more text than a cursor can keep"
                                           : sqlite3_errmsg(shared.db);
        sqlite3_finalize(statement);
        DropResult();
        LogCommandError(kWatchError, error);
        return 0;
    }
    sqlite3_finalize(statement);
    m_hasResult = true;
    m_row = 0;
    WatchLine(kModule, kWatchProgress, "SQL sentence commit success!");
    WatchLine(kModule, kWatchProgress, "%s", sql);
    return 1;
}

int COvAdoEx::ExecuteSQL(const char* sql) {
    if (!StatementCanRun(m_connected, sql, kNotConnected)) {
        return 0;
    }
    WatchLine(kModule, kWatchDetail, "%s", sql);
    SharedConnection& shared = Shared();
    std::lock_guard<std::recursive_mutex> guard(shared.lock);
    sqlite3_stmt* statement = Compile(m_dialect, shared.db, sql, kWatchWarning);
    if (statement == nullptr) {
        return 0;
    }
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // Rows of a statement run for its effect are dropped.
    }
    if (rc != SQLITE_DONE) {
        const std::string error = sqlite3_errmsg(shared.db);
        sqlite3_finalize(statement);
        LogCommandError(kWatchWarning, error);
        return 0;
    }
    sqlite3_finalize(statement);
    WatchLine(kModule, kWatchProgress, "Execute SQL sentece success! ");
    WatchLine(kModule, kWatchDetail, "%s", sql);
    return 1;
}

int COvAdoEx::MoveFirst() {
    if (!m_connected) {
        WatchLine(kModule, kWatchError, "%s", kNotConnected);
        return 0;
    }
    if (!m_hasResult) {
        return 0;
    }
    // An empty result is before its first row already.
    m_row = 0;
    return 1;
}

int COvAdoEx::MoveNext() {
    if (!m_connected) {
        WatchLine(kModule, kWatchError, "%s", kNotConnected);
        return 0;
    }
    if (!m_hasResult || m_row >= m_rowCount) {
        return 0;
    }
    ++m_row;
    return 1;
}

int COvAdoEx::IsEof() {
    if (!m_connected) {
        WatchLine(kModule, kWatchError, "%s", kNotConnected);
        return 0;
    }
    // Without a result there is nothing left to read.
    return !m_hasResult || m_row >= m_rowCount ? 1 : 0;
}

int COvAdoEx::GetRecordCount() {
    if (!m_connected) {
        WatchLine(kModule, kWatchError, "%s", kNotConnected);
        return 0;
    }
    if (!m_hasResult || m_rowCount < 1) {
        return 0;
    }
    return m_rowCount > static_cast<size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(m_rowCount);
}

namespace {

// Column names are ASCII SQL names; comparing them without the locale keeps
// the getters cheap.
bool SameColumn(const std::string& column, const char* field) {
    const char* a = column.c_str();
    for (;; ++a, ++field) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*field);
        if (x != y) {
            x = x >= 'A' && x <= 'Z' ? static_cast<unsigned char>(x + 32) : x;
            y = y >= 'A' && y <= 'Z' ? static_cast<unsigned char>(y + 32) : y;
            if (x != y) {
                return false;
            }
        }
        if (x == 0) {
            return true;
        }
    }
}

}  // namespace

int COvAdoEx::Column(const char* field) const {
    if (field == nullptr) {
        return -1;
    }
    // Callers read the columns of a row in the same order every row, so the
    // search starts after the column found last.
    const size_t n = m_columns.size();
    for (size_t k = 0; k < n; ++k) {
        size_t c = (m_columnHint + k) % n;
        if (SameColumn(m_columns[c], field)) {
            m_columnHint = c + 1;
            return static_cast<int>(c);
        }
    }
    return -1;
}

const COvAdoEx::Cell* COvAdoEx::CurrentCell(const char* field) const {
    if (!m_hasResult || m_row >= m_rowCount) {
        return nullptr;
    }
    int c = Column(field);
    if (c < 0) {
        return nullptr;
    }
    return &m_cells[m_row * m_columns.size() + static_cast<size_t>(c)];
}

std::string_view COvAdoEx::CellText(const Cell& cell) const {
    return std::string_view(m_text).substr(cell.text.offset, cell.text.length);
}

namespace {

// A whole text as a number; false when anything but blanks follows it.
bool TextToDouble(std::string_view text, double* out) {
    std::string copy(text);
    const char* begin = copy.c_str();
    const char* end = nullptr;
    errno = 0;
    double value = CTextToDouble(begin, &end);
    if (end == begin || errno == ERANGE) {
        return false;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

int ClampToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

}  // namespace

int COvAdoEx::GetIntValue(const char* field) {
    if (!m_connected) {
        WatchLine(kModule, kWatchError, "%s", kNotConnected);
        return 0;
    }
    const Cell* cell = CurrentCell(field);
    double number = 0;
    if (cell != nullptr) {
        switch (cell->type) {
            case kNull:
                return 0;
            case kInteger:
                return static_cast<int>(static_cast<std::int32_t>(cell->integer));
            case kReal:
                return ClampToInt(cell->real);
            case kText:
                if (TextToDouble(CellText(*cell), &number)) {
                    return ClampToInt(number);
                }
                break;
        }
    }
    WatchLine(kModule, kWatchError, "GetIntValueEx(LPCSTR lpFieldName) fail!");
    return 0;
}

float COvAdoEx::GetFloatValue(const char* field) {
    if (!m_connected) {
        WatchLine(kModule, kWatchError, "%s", kNotConnected);
        return 0;
    }
    const Cell* cell = CurrentCell(field);
    double number = 0;
    if (cell != nullptr) {
        switch (cell->type) {
            case kNull:
                return 0;
            case kInteger:
                return static_cast<float>(cell->integer);
            case kReal:
                return static_cast<float>(cell->real);
            case kText:
                if (TextToDouble(CellText(*cell), &number)) {
                    return static_cast<float>(number);
                }
                break;
        }
    }
    WatchLine(kModule, kWatchError, "GetFloatValueEx(LPCSTR lpFieldName) fail!");
    return 0;
}

std::string_view COvAdoEx::GetStringValue(const char* field) {
    if (!m_connected) {
        WatchLine(kModule, kWatchError, "%s", kNotConnected);
        return {};
    }
    const Cell* cell = CurrentCell(field);
    if (cell == nullptr) {
        WatchLine(kModule, kWatchError, "GetStringValueEx(LPCSTR lpFieldName) fail!");
        return {};
    }
    char number[64];
    switch (cell->type) {
        case kNull:
            return {};
        case kInteger:
            std::snprintf(number, sizeof(number), "%lld", static_cast<long long>(cell->integer));
            m_buffer = number;
            return m_buffer;
        case kReal:
            // As a variant turns a double into text: up to 15 significant digits.
            CFormat(number, sizeof(number), "%.15g", cell->real);
            m_buffer = number;
            return m_buffer;
        case kText:
            break;
    }
    return CellText(*cell);
}

SYSTEMTIME COvAdoEx::GetDateTimeValue(const char* field) {
    const SYSTEMTIME fallback = MakeSystemTime(1973, 10, 20);
    if (!m_connected) {
        WatchLine(kModule, kWatchError, "%s", kNotConnected);
        return fallback;
    }
    const Cell* cell = CurrentCell(field);
    SYSTEMTIME value{};
    if (cell != nullptr) {
        switch (cell->type) {
            case kNull:
                break;  // a null is no date
            case kInteger:
                if (AutomationDateToSystemTime(static_cast<double>(cell->integer), &value)) {
                    return value;
                }
                break;
            case kReal:
                if (AutomationDateToSystemTime(cell->real, &value)) {
                    return value;
                }
                break;
            case kText:
                if (ParseSqlDate(CellText(*cell), &value)) {
                    return value;
                }
                break;
        }
    }
    WatchLine(kModule, kWatchError, "GetDateTimeValueEx(LPCSTR lpFieldName) fail!");
    return fallback;
}
