// The facade: dispatch on the selector, then the operation's detail log line.
#include "ovdb/ovdb.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "ovapi/watch.h"
#include "ovdb/ovadoex.h"
#include "ovdb/ovmysqlex.h"
#include "ovdb/sqldate.h"

// Every call logs at detail level, which is off unless asked for: the
// message is not even built then.
#define WATCH_DETAIL(...)                                  \
    do {                                                   \
        if (WatchWanted(kModule, kWatchDetail)) {          \
            WatchLine(kModule, kWatchDetail, __VA_ARGS__); \
        }                                                  \
    } while (0)

namespace {

constexpr const char* kModule = "OvDB.dll";

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

COvDB::COvDB()
    : m_pOvAdoEx(new (std::nothrow) COvAdoEx),
      m_pOvMySqlEx(new (std::nothrow) COvMySqlEx),
      m_bySelect(kSelectAdo),
      m_clock(SteadyMs) {
    if (!OV_CHECK(kModule, m_pOvAdoEx)) {
        WatchLineTexts(kModule, kWatchError, "初始化ADO数据库操作组件失败",
                       "the SQLite database backend cannot be created");
    }
    if (!OV_CHECK(kModule, m_pOvMySqlEx)) {
        WatchLineTexts(kModule, kWatchError, "初始化MySql数据库操作组件失败",
                       "the MariaDB/MySQL database backend cannot be created");
    }
}

COvDB::~COvDB() {
    delete m_pOvAdoEx;
    delete m_pOvMySqlEx;
}

int COvDB::Selected() {
    if (m_bySelect == kSelectAdo) {
        if (!OV_CHECK(kModule, m_pOvAdoEx)) {
            WatchLineTexts(kModule, kWatchError, "还没有初始化ADO数据库操作组件",
                           "the SQLite database backend was never created");
            return 0;
        }
        return kSelectAdo;
    }
    if (m_bySelect == kSelectMySql) {
        if (!OV_CHECK(kModule, m_pOvMySqlEx)) {
            WatchLineTexts(kModule, kWatchError, "还没有初始化MySql数据库操作组件",
                           "the MariaDB/MySQL database backend was never created");
            return 0;
        }
        return kSelectMySql;
    }
    WatchLineTexts(kModule, kWatchError, "还没有连接数据库",
                   "no database is connected: no backend is chosen");
    return 0;
}

template <typename Result, typename Call>
bool COvDB::OnSelected(Call call, Result* result) {
    switch (Selected()) {
        case kSelectAdo:
            *result = call(*m_pOvAdoEx);
            return true;
        case kSelectMySql:
            *result = call(*m_pOvMySqlEx);
            return true;
        default:
            return false;
    }
}

void COvDB::SetClock(std::function<std::uint64_t()> nowMs) {
    m_clock = nowMs ? std::move(nowMs) : std::function<std::uint64_t()>(SteadyMs);
}

int COvDB::Connected(int result) {
    // Without a database and host a server connection can never succeed.
    const bool hopeless =
        m_bySelect == kSelectMySql && (m_retryArgs[0].empty() || m_retryArgs[1].empty());
    if (result != 0 || hopeless) {
        m_retrySelect = 0;
        return result;
    }
    // A first failure waits the shortest pause; each further one doubles it.
    m_retryPauseMs = m_retrySelect == m_bySelect
                         ? std::min(m_retryPauseMs * 2, kLongestRetryPauseMs)
                         : kFirstRetryPauseMs;
    m_retrySelect = m_bySelect;
    m_retryAtMs = m_clock() + m_retryPauseMs;
    return result;
}

void COvDB::RetryConnect() {
    if (m_retrySelect == 0 || m_retrySelect != m_bySelect || m_clock() < m_retryAtMs) {
        return;
    }
    WatchLine(kModule, kWatchWarning, "%s", "database: trying the connection that failed again");
    int result = 0;
    if (m_bySelect == kSelectAdo && m_pOvAdoEx != nullptr) {
        result = m_pOvAdoEx->Connect(m_retryArgs[0].c_str());
    } else if (m_bySelect == kSelectMySql && m_pOvMySqlEx != nullptr) {
        result = m_pOvMySqlEx->Connect(m_retryArgs[0].c_str(), m_retryArgs[1].c_str(),
                                       m_retryArgs[2].c_str(), m_retryArgs[3].c_str());
    }
    if (Connected(result) != 0) {
        WatchLine(kModule, kWatchWarning, "%s", "connect database success!");
    }
}

int COvDB::Connect(const char* connectionString) {
    m_bySelect = kSelectAdo;
    m_retryArgs[0] = OrEmpty(connectionString);
    return Connected(Selected() == kSelectAdo ? m_pOvAdoEx->Connect(connectionString) : 0);
}

int COvDB::Connect(const char* database, const char* host, const char* user, const char* password) {
    m_bySelect = kSelectMySql;
    m_retryArgs[0] = OrEmpty(database);
    m_retryArgs[1] = OrEmpty(host);
    m_retryArgs[2] = OrEmpty(user);
    m_retryArgs[3] = OrEmpty(password);
    return Connected(
        Selected() == kSelectMySql ? m_pOvMySqlEx->Connect(database, host, user, password) : 0);
}

int COvDB::Open(const char* sql) {
    RetryConnect();
    int result = 0;
    if (!OnSelected([&](auto& db) { return db.Open(sql); }, &result)) {
        return 0;
    }
    WATCH_DETAIL("打开数据集，执行语句是:%s", OrEmpty(sql));
    return result;
}

int COvDB::ExecuteSQL(const char* sql) {
    RetryConnect();
    int result = 0;
    if (!OnSelected([&](auto& db) { return db.ExecuteSQL(sql); }, &result)) {
        return 0;
    }
    WATCH_DETAIL("执行SQL语句是:%s", OrEmpty(sql));
    return result;
}

int COvDB::MoveFirst() {
    int result = 0;
    if (!OnSelected([](auto& db) { return db.MoveFirst(); }, &result)) {
        return 0;
    }
    WATCH_DETAIL("%s", "移动记录到首纪录");
    return result;
}

int COvDB::MoveNext() {
    int result = 0;
    if (!OnSelected([](auto& db) { return db.MoveNext(); }, &result)) {
        return 0;
    }
    WATCH_DETAIL("%s", "向下移动一条记录");
    return result;
}

int COvDB::IsEof() {
    int result = 0;
    if (!OnSelected([](auto& db) { return db.IsEof(); }, &result)) {
        return 0;
    }
    WATCH_DETAIL("%s", "是否是数据集末尾");
    return result;
}

int COvDB::GetRecordCount() {
    int result = 0;
    if (!OnSelected([](auto& db) { return db.GetRecordCount(); }, &result)) {
        return 0;
    }
    WATCH_DETAIL("得到的数据集记录数是%d条", result);
    return result;
}

int COvDB::GetIntValue(const char* field) {
    int result = 0;
    if (!OnSelected([&](auto& db) { return db.GetIntValue(field); }, &result)) {
        return 0;
    }
    WATCH_DETAIL("得到字段%s的值:%d", OrEmpty(field), result);
    return result;
}

float COvDB::GetFloatValue(const char* field) {
    float result = 0;
    if (!OnSelected([&](auto& db) { return db.GetFloatValue(field); }, &result)) {
        return 0;
    }
    WATCH_DETAIL("得到字段%s的值:%f", OrEmpty(field), static_cast<double>(result));
    return result;
}

const char* COvDB::GetStringValue(const char* field) {
    // Both backends return a view that a zero byte follows, which no other
    // getter overwrites (a text column's lives until the next Open): it is
    // handed out without a copy.
    std::string_view value;
    if (!OnSelected([&](auto& db) { return db.GetStringValue(field); }, &value)) {
        return "";
    }
    const char* text = value.empty() ? "" : value.data();
    WATCH_DETAIL("得到字段%s的值:%s", OrEmpty(field), text);
    return text;
}

SYSTEMTIME COvDB::GetDateTimeValue(const char* field) {
    SYSTEMTIME result{};
    if (!OnSelected([&](auto& db) { return db.GetDateTimeValue(field); }, &result)) {
        return MakeSystemTime(2000, 1, 1);
    }
    WATCH_DETAIL("提取字段%s的值", OrEmpty(field));
    return result;
}

std::string COvDB::EscapeText(const char* text, char quote) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == quote) {
            out.push_back(quote);
        }
        out.push_back(*p);
    }
    return out;
}
