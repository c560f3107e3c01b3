// The systemd unit that "install" writes for a service program: a notify
// service that systemd restarts when it fails or its watchdog runs out, that
// is stopped with SIGTERM to its main process only (the programs it started,
// such as those of a shutdown sequence, are left to it), and whose runtime
// directory holds the running markers.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

struct SystemdUnitOptions {
    int watchdogSec = 30;      // the program sends WATCHDOG=1 at half of it
    int stopTimeoutSec = 120;  // a stop may have to let a shutdown sequence finish
    std::string runtimeDirectory = "ampwarden";
    // The sandbox of an installed package, whose state lies outside the
    // program directory: the whole file system read-only but for these
    // paths (a leading '-' lets one be missing), homes read-only, a private
    // /tmp, no privileges gained by exec, devices limited to serial lines,
    // pseudo-terminals, hidraw and USB nodes and sound cards, and only the
    // capabilities the service uses. Off (empty) for a unit written by
    // "install", whose program directory holds its own state.
    std::vector<std::string> sandboxWritePaths;
    std::string documentation;  // the unit's Documentation= (a man page), or none
};

// The options of the unit that the Debian package ships for a program in
// /usr/lib/ampwarden/ with its state in /etc/ampwarden/, /var/lib/ampwarden/
// and /var/log/ampwarden/.
AW_EXPORT SystemdUnitOptions PackagedUnitOptions();

// The program path as ExecStart's executable: in double quotes, '%' doubled
// so that no specifier is expanded (systemd expands no variables in the
// executable's name). Empty when systemd would refuse the name: a control
// character, a quote or a backslash in it.
AW_EXPORT std::string SystemdQuotedPath(const std::string& program);

// The unit text for the service name run from program with "-service";
// empty when the path cannot be written in a unit.
AW_EXPORT std::string SystemdUnitText(const std::string& name, const std::string& program,
                                      const SystemdUnitOptions& options = {});
