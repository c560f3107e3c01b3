// The user of the active graphical session, from logind: who the programs of
// the shutdown sequence run as, and the environment they need to reach that
// user's desktop (display, runtime directory, session bus).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"

struct SessionUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
    std::string shell;
    std::string display;         // X11 display of the session, may be empty
    std::string waylandDisplay;  // socket name in the runtime directory, may be empty
    std::string sessionType;     // "x11" or "wayland"
    std::string xauthority;      // the X server's authority file, may be empty
    std::string RuntimeDir() const { return "/run/user/" + std::to_string(uid); }
};

// The first active session of type x11 or wayland (greeter sessions left
// out) whose user is known to the password database; nullopt when there is
// none or logind is not running.
AW_EXPORT std::optional<SessionUser> FindActiveGraphicalSession();

// The authority file an X client of the session needs: XAUTHORITY from the
// environment of one of the session's processes ("NAME=value" entries) when
// it names a file, else the first file of the user's that exists among
// <home>/.Xauthority and <runtimeDir>/gdm/Xauthority; empty when none does.
// Without it, displays that check authority refuse the session's programs.
AW_EXPORT std::string FindXAuthority(const std::vector<std::string>& sessionEnvironment,
                                     const std::string& home, const std::string& runtimeDir,
                                     uid_t uid);

// The environment for a program in that user's session: HOME, USER, LOGNAME,
// SHELL, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_TYPE,
// DISPLAY, XAUTHORITY and WAYLAND_DISPLAY when known, and from the inherited environment
// (the service's) only PATH, the locale (LANG, LC_*) and the AMPWARDEN_*
// variables. A PATH is always set. Entries are "NAME=value".
AW_EXPORT std::vector<std::string> SessionEnvironment(const SessionUser& user,
                                                      const std::vector<std::string>& inherited);

// The calling process's environment as "NAME=value" entries.
AW_EXPORT std::vector<std::string> CurrentEnvironment();
