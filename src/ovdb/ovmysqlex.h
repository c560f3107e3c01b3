// COvMySqlEx: the MySQL / MariaDB backend of COvDB, over MySQL++ and the
// MariaDB client library, which the plugin OvDBMySql holds and which is
// loaded at the first Connect (serverlinkloader.h): a program that never
// connects to a server never loads them. Statements are the same Jet text as
// for the embedded backend, translated for MariaDB (CJetDialect), with the
// server's own spelling of the table names. Each object has its own
// connection. A plugin that cannot be loaded fails the Connect, logged.
//
// Results as COvDB documents them for this backend: ExecuteSQL returns the
// new row's generated id, else the number of affected rows, else 1, and 0 on
// failure; GetRecordCount is -1 without a result; MoveNext from the last row
// returns 0; getters read the column as text (a NULL is empty text) and give
// 0, empty text or 2000-01-01 00:00:00 when there is nothing to read.
// A connect, and each read or write of a statement, waits at most 10 s for
// the server; longer counts as a failure.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "ovdb/jetdialect.h"

class CServerLink;
struct CServerResult;

class AW_EXPORT COvMySqlEx {
public:
    COvMySqlEx();
    ~COvMySqlEx();
    COvMySqlEx(const COvMySqlEx&) = delete;
    COvMySqlEx& operator=(const COvMySqlEx&) = delete;

    // host may be "name", "name:port" or the path of a Unix socket.
    int Connect(const char* database, const char* host, const char* user, const char* password);
    int Open(const char* sql);
    int ExecuteSQL(const char* sql);
    int MoveFirst();
    int MoveNext();
    int IsEof();
    int GetRecordCount();
    int GetIntValue(const char* field);
    float GetFloatValue(const char* field);
    // The stored row's text, as the embedded backend gives a text column:
    // valid until the next Open or Connect, whatever other getters come
    // between; a zero byte follows it.
    std::string_view GetStringValue(const char* field);
    SYSTEMTIME GetDateTimeValue(const char* field);

private:
    // The named column of the current row (no value: NULL); null when there
    // is no current row or no such column.
    const std::optional<std::string>* Field(const char* field) const;

    std::unique_ptr<CServerLink> m_connection;
    std::unique_ptr<CServerResult> m_result;
    size_t m_row = 0;
    CJetDialect m_dialect;
};
