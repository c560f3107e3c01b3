// What the About box shows: the keys of section ABOUT of the settings file,
// each read with an empty default and at most 255 characters.
#pragma once

#include <string>

#include "contracts/export.h"

struct AW_EXPORT AboutInfo {
    std::string version;  // the product line
    std::string companyName;
    std::string companyEmail;  // shown as a link
    std::string email;
    std::string companyService;  // shown as a link
    std::string copyright;
    std::string technic;
    // The running program's own version ("0.1.0.0"), from its version block.
    std::string programVersion;

    // From settingsFile (missing file or keys: empty texts) and the running
    // program.
    static AboutInfo Read(const std::string& settingsFile);
};
