// What a service tells the service manager and learns from it, spoken as
// systemd documents it for any daemon: a datagram of "KEY=value" lines to
// the socket NOTIFY_SOCKET names, the watchdog interval in WATCHDOG_USEC
// (for the process WATCHDOG_PID names, when set), and /run/systemd/system
// as the mark of a system it runs.
#pragma once

#include <cstdint>
#include <string>

#include "contracts/export.h"

// Sends state ("READY=1\nSTATUS=..."): 1 when sent, 0 when no manager
// listens (NOTIFY_SOCKET unset), a negative errno when it could not be.
AW_EXPORT int NotifyServiceManager(const std::string& state);

// Whether the manager asks this process for WATCHDOG=1, and at what
// interval (usec, in microseconds).
AW_EXPORT bool ServiceWatchdogUsec(std::uint64_t* usec);

// Whether the system was started by systemd.
AW_EXPORT bool ServiceManagerRunning();
