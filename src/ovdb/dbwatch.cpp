// The database backends' shared watch-log lines.
#include "ovdb/dbwatch.h"

#include "ovapi/watch.h"

void DbWatch(int level, const char* text) {
    InitWatch("OvDB.dll", level);
    Watch("%s", text);
}

bool StatementCanRun(bool connected, const char* sql, const char* notConnected) {
    if (!connected) {
        DbWatch(kWatchError, notConnected);
        return false;
    }
    if (sql == nullptr) {
        DbWatch(kWatchWarning, "SQL sentence  is empty!");
        return false;
    }
    return true;
}
