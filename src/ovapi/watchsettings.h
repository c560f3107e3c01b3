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
    // refused (when given) receives, on the call that read the module's
    // settings from the file, why its FILE_NAME was not taken (watchlogpath.h);
    // the file is then none. Empty otherwise.
    static bool Find(const std::string& module, int* threshold, std::string* file,
                     bool* stored = nullptr, std::string* refused = nullptr);

    // The settings as the file states them now (no table involved), with
    // FILE_NAME as CheckWatchLogPath keeps it, or empty and *refused set
    // (the first time for the module) when its place is refused.
    static void ReadFile(const std::string& module, int* threshold, std::string* file,
                         std::string* refused = nullptr);

    // The shared-memory object's name ("/" + namespace + "OvDebug_<file>").
    static std::string TableName();
};
