// "AwService reload", which the unit's ExecReload runs: the settings file is
// checked first, and only a file whose every value the service takes is
// read again, by the running service (SIGHUP to the holder of its running
// marker); a file with a refused value leaves the service as it is.
#pragma once

#include <cstdio>
#include <string>

#include "contracts/export.h"

// Prints the check's findings to out. 0: the service was asked to reload;
// 1: a value is refused (nothing is asked) or the signal could not be
// sent; 3: the service is not running.
AW_EXPORT int RequestServiceReload(std::FILE* out, const std::string& settingsFile);
