// The checks the database backends share before a statement runs.
#include "ovdb/dbwatch.h"

#include "ovapi/watch.h"

namespace {

constexpr const char* kModule = "OvDB.dll";

}  // namespace

bool StatementCanRun(bool connected, const char* sql, const char* notConnected) {
    if (!connected) {
        WatchLine(kModule, kWatchError, "%s", notConnected);
        return false;
    }
    if (sql == nullptr) {
        WatchLine(kModule, kWatchWarning, "SQL sentence  is empty!");
        return false;
    }
    return true;
}
