// The systemd unit that "install" writes for a service program: a notify
// service that systemd restarts when it fails or its watchdog runs out, that
// is stopped with SIGTERM to its main process only (the programs it started,
// such as those of a shutdown sequence, are left to it), and whose runtime
// directory holds the running markers.
#pragma once

#include <string>

#include "contracts/export.h"

struct SystemdUnitOptions {
    int watchdogSec = 30;      // the program sends WATCHDOG=1 at half of it
    int stopTimeoutSec = 120;  // a stop may have to let a shutdown sequence finish
    std::string runtimeDirectory = "ampwarden";
};

// The program path as ExecStart's executable: in double quotes, '%' doubled
// so that no specifier is expanded (systemd expands no variables in the
// executable's name). Empty when systemd would refuse the name: a control
// character, a quote or a backslash in it.
AW_EXPORT std::string SystemdQuotedPath(const std::string& program);

// The unit text for the service name run from program with "-service";
// empty when the path cannot be written in a unit.
AW_EXPORT std::string SystemdUnitText(const std::string& name, const std::string& program,
                                      const SystemdUnitOptions& options = {});
