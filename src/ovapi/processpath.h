// Where the running program lives. The program directory is the directory of
// /proc/self/exe with a trailing "/", unless AMPWARDEN_HOME names another
// directory (tests and the demo use it); every settings, database, log,
// sound, voice and language file is found there.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// Copies the program directory (with its trailing '/') into buffer. Returns
// the length of the full program path, or -1 when buffer is null, size <= 0,
// the path has no '/' after its first character, or size is smaller than the
// full path's length plus one.
AW_EXPORT int GetProcessPath(char* buffer, int size);

// Copies the program's file name (what follows the last '/'). Same checks and
// result as GetProcessPath.
AW_EXPORT int GetProcessExeName(char* buffer, int size);

// Copies the file name of the loaded module that contains the address module
// (null: the main program). Returns the name's length, or -1 when the module
// cannot be found, buffer is null, or size is smaller than the full path's
// length.
AW_EXPORT int GetModuleName(char* buffer, unsigned long size, HINSTANCE module);

// The warning result log's name; it lives in the program directory.
inline constexpr const char* kWarnResultLogName = "Ampwarden.log";

// Convenience forms for C++ callers: the program directory with its trailing
// '/' (empty when it cannot be found), and a file inside it.
AW_EXPORT std::string ProgramDirectory();
AW_EXPORT std::string ProgramFile(const std::string& name);
// The program's file name without its extension (the executable has none on
// Linux; a name like "x.exe" drops ".exe").
AW_EXPORT std::string ProgramBaseName();
