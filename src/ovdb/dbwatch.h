// The watch-log lines both database backends write: one text at a level
// under "OvDB.dll", and the checks every statement passes before it runs.
#pragma once

// Writes text (not a format) to the watch log of "OvDB.dll" at level.
void DbWatch(int level, const char* text);

// Whether a statement can be run at all. False, with a log line, when the
// backend is not connected (notConnected, at the error level) or sql is null.
bool StatementCanRun(bool connected, const char* sql, const char* notConnected);
