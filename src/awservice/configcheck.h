// The configuration check: the settings file and the database read as the
// service reads them, every problem with where it is (file, line, key), so
// that an admin finds a typo before it decides a shutdown. AwService check
// and the admin's command-line tool print it; the package runs it after an
// install.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "contracts/export.h"

// One problem found.
struct CheckFinding {
    std::string file;  // the settings file or the database it concerns
    int line = 0;      // its line in the settings file, from 1; 0: no line
    std::string key;   // "[CRISIS] isacfaildelaytime", "[CRISIS]" or empty
    std::string text;  // what is wrong and what the service does about it
    // A value the service does not take (it uses the default instead): a
    // reload refuses the file while one is there.
    bool refused = false;
};

// What the service says at every start while low-battery shutdown is off
// (level 300), and the check reports.
AW_EXPORT const char* LowBatteryShutdownOffText();

// The settings file: values the settings table refuses (with the default
// the service uses instead), keys and sections nothing reads, keys and
// sections given twice, the low-battery shutdown switched off, and settings
// that leave a feature off without a word (a remote UPS or a server without
// its password). A missing file is no problem: the service writes it with
// the defaults. Passwords are never shown.
AW_EXPORT std::vector<CheckFinding> CheckSettingsFile(const std::string& settingsFile);

// The database that the settings file names, opened as the service opens
// it (nothing is created): whether it opens, holds the schema and the event
// catalogue the service names its events by.
AW_EXPORT std::vector<CheckFinding> CheckDatabase(const std::string& settingsFile);

// One line of the check's report: "FILE:LINE: [SECTION] key: text".
AW_EXPORT std::string FindingLine(const CheckFinding& finding);

// Both checks on the installation's settings file; prints each finding to
// out, one line each, then a summary line. Returns the exit status: 0 when
// nothing was found, 1 when something was.
AW_EXPORT int RunConfigurationCheck(std::FILE* out, const std::string& settingsFile);
