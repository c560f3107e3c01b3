// COvDB: the one class through which every program runs SQL against the
// event database and reads result rows field by field, by column name.
//
// Two backends sit behind the same calls; the Connect overload chooses:
// Connect(connectionString) uses the embedded SQLite file named by the OLE
// DB string's "Data Source" (COvAdoEx; all objects of a process share one
// connection), Connect(database, host, user, password) a MySQL / MariaDB
// server (COvMySqlEx). Statements are written in Jet's SQL and translated
// for the backend. Diagnostics go to the watch log as "OvDB.dll"; nothing
// throws.
//
// Results: operations return 1 on success and 0 on failure (a missing or
// unselected backend, not connected, a rejected statement). On the server
// backend ExecuteSQL returns the generated id of a new row, else the number
// of affected rows, else 1. After Open: MoveFirst returns 1 also on an empty
// result; MoveNext from the last row returns 1 on the embedded backend (then
// IsEof is 1) and 0 on the server backend; GetRecordCount is the row count
// (0 without a result on the embedded backend, -1 on the server backend).
// Getters give 0, empty text, or a default date (1973-10-20 00:00:00 on the
// embedded backend, 2000-01-01 00:00:00 on the server backend and when no
// backend exists) when the value cannot be read; a NULL reads as 0 / empty.
//
// Text put into a statement must pass through EscapeText for the quote that
// encloses it in the statement.
//
// A Connect that fails is not the end: the next Open or ExecuteSQL after a
// pause tries the same connection again (5 s after the failure, the pause
// doubling with each failed try up to 5 min), so a database that was locked
// or not yet there when a program started is used once it can be. Until
// then, and between tries, statements fail at once as without a connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class COvAdoEx;
class COvMySqlEx;

class AW_EXPORT COvDB {
public:
    COvDB();
    virtual ~COvDB();
    // A copy would share the backends; no caller copies.
    COvDB(const COvDB&) = delete;
    COvDB& operator=(const COvDB&) = delete;

    int Connect(const char* connectionString);
    int Connect(const char* database, const char* host, const char* user, const char* password);
    int Open(const char* sql);
    int ExecuteSQL(const char* sql);
    int MoveFirst();
    int MoveNext();
    int IsEof();
    int GetRecordCount();
    int GetIntValue(const char* field);
    float GetFloatValue(const char* field);
    // Valid at least until the next GetStringValue on this object, whatever
    // other getters or moves come between; the text of a text column until
    // the next Open.
    const char* GetStringValue(const char* field);
    SYSTEMTIME GetDateTimeValue(const char* field);

    // text made safe inside a literal enclosed by quote (' or "): the quote
    // is doubled, which both Jet and the translation read back as one.
    // A null text gives empty text.
    static std::string EscapeText(const char* text, char quote = '\'');
    static std::string EscapeText(const std::string& text, char quote = '\'') {
        return EscapeText(text.c_str(), quote);
    }

    // The clock of the pauses between connection tries, in milliseconds
    // (tests give their own; the default is the monotonic clock).
    void SetClock(std::function<std::uint64_t()> nowMs);

    static constexpr std::uint64_t kFirstRetryPauseMs = 5000;
    static constexpr std::uint64_t kLongestRetryPauseMs = 300000;

private:
    enum : BYTE { kSelectAdo = 1, kSelectMySql = 2 };

    // The selected backend: 1 ADO, 2 MySQL, 0 when it is missing (logged).
    int Selected();
    // Runs call on the selected backend, its answer into *result; false
    // (*result untouched) when there is none. Defined where it is used.
    template <typename Result, typename Call>
    bool OnSelected(Call call, Result* result);
    // Remembers how the last Connect went, so that a failed one is tried again.
    int Connected(int result);
    // Tries the failed Connect again when its pause is over.
    void RetryConnect();

    COvAdoEx* m_pOvAdoEx;
    COvMySqlEx* m_pOvMySqlEx;
    BYTE m_bySelect;

    // The failed Connect to try again (none after a success): its backend
    // and arguments, and when to try it next.
    BYTE m_retrySelect = 0;
    std::string m_retryArgs[4];
    std::uint64_t m_retryAtMs = 0;
    std::uint64_t m_retryPauseMs = 0;
    std::function<std::uint64_t()> m_clock;
};
