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
    // stored (when given) tells whether the settings are held in the table,
    // and so stay what they are for the rest of this process's life.
    static bool Find(const std::string& module, int* threshold, std::string* file,
                     bool* stored = nullptr);

    // The settings as the file states them now (no table involved).
    static void ReadFile(const std::string& module, int* threshold, std::string* file);

    // The shared-memory object's name ("/" + namespace + "OvDebug_<file>").
    static std::string TableName();
};
