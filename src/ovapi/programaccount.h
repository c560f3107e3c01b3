// Who runs the user's program of the shutdown sequence when no user other
// than root has an active desktop session. The command line comes from the
// settings, which members of the access group may change, so a service that
// runs as root must not run it as root on their word: it runs as a system
// account without rights, unless root alone has allowed root for it.
//
// The account is the package's "ampwarden-run" (made by its postinst, in no
// group of this system), else "nobody", which every Debian system has.
//
// Root allows root in a file that root alone can write, kRootProgramFile:
// a plain file (not a link, one name only) owned by root, writable by
// nobody else, whose lines are blank, comments ("#") or "doprogram=root".
// Anything else in it, or any other file under that name, allows nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "ovapi/sessionuser.h"

inline constexpr const char* kProgramAccount = "ampwarden-run";
inline constexpr const char* kProgramAccountFallback = "nobody";
inline constexpr const char* kRootProgramFile = "/etc/ampwarden/rootprogram.conf";

// The account, with its ids, home (or "/" when it has none) and shell;
// nullopt when neither exists.
AW_EXPORT std::optional<SessionUser> FindProgramAccount();

// Whether the file at path allows root for the user's program. false with
// *why (when given) saying what was wrong, or empty when there is no file.
AW_EXPORT bool RootMayRunUserProgram(const std::string& path, std::string* why = nullptr);

// The environment of a program run as account: HOME, USER, LOGNAME, SHELL,
// and from the inherited environment only PATH, the locale and the
// AMPWARDEN_* variables. A PATH is always set.
AW_EXPORT std::vector<std::string> AccountEnvironment(const SessionUser& account,
                                                      const std::vector<std::string>& inherited);
