// The exit status of ampwardenctl, as its manual page lists it.
#pragma once

enum CtlExit : int {
    kCtlOk = 0,
    // The command ran and failed: a warning not sent, a database that did
    // not take a change, no countdown to refuse, a UPS that is not connected.
    kCtlFailed = 1,
    // Wrong words or options.
    kCtlUsage = 2,
    // The monitoring service does not run (the command needs it).
    kCtlNoService = 3,
    // This account may not do it: not in the group "ampwarden", or a UPS
    // command that the settings keep for root.
    kCtlDenied = 4,
};
