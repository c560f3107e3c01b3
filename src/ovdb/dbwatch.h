// The checks every statement of both database backends passes before it
// runs, with their watch-log lines under "OvDB.dll".
#pragma once

// Whether a statement can be run at all. False, with a log line, when the
// backend is not connected (notConnected, at the error level) or sql is null.
bool StatementCanRun(bool connected, const char* sql, const char* notConnected);
