// libsystemd's session (sd-login) and bus (sd-bus) entry points, loaded on
// first use: a program finds the active graphical session only when it
// starts a program in it, and asks logind over the bus only to power off,
// so that no other program maps libsystemd and the compression and crypto
// libraries it brings. The service manager's notifications and the journal
// are spoken natively (systemdnotify.h, journalsocket.h).
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

#include <string>

#include "contracts/export.h"

struct SystemdApi {
    decltype(&sd_get_sessions) getSessions;
    decltype(&sd_session_is_active) sessionIsActive;
    decltype(&sd_session_get_type) sessionGetType;
    decltype(&sd_session_get_class) sessionGetClass;
    decltype(&sd_session_get_uid) sessionGetUid;
    decltype(&sd_session_get_display) sessionGetDisplay;
    decltype(&sd_pid_get_session) pidGetSession;
    decltype(&sd_bus_open_system) busOpenSystem;
    decltype(&sd_bus_call_method) busCallMethod;
    decltype(&sd_bus_error_has_name) busErrorHasName;
    decltype(&sd_bus_error_free) busErrorFree;
    decltype(&sd_bus_flush_close_unref) busFlushCloseUnref;
};

// Loaded once and kept for the process's life; nullptr, with *why saying
// what failed, when the library or one of these entry points is missing.
AW_EXPORT const SystemdApi* LoadSystemd(std::string* why);
