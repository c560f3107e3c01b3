// The watch log's per-module settings (threshold and log file), read from
// "<program>_OvDebug.ini" beside the program and kept in a table of shared
// memory that every process of the same program uses, so the file is read
// once per module while any of them runs. Internal to OvAPI.
#pragma once

#include <string>

class CWatchSettings {
public:
    // The threshold and log file (empty: none) of module. Returns false when
    // the shared table cannot be set up; the caller then has no settings.
    static bool Find(const std::string& module, int* threshold, std::string* file);

    // The settings as the file states them now (no table involved).
    static void ReadFile(const std::string& module, int* threshold, std::string* file);

    // The shared-memory object's name ("/" + namespace + "OvDebug_<file>").
    static std::string TableName();
};
