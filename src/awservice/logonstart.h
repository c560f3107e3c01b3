// The console's start at logon: the XDG autostart entry "Ampwarden.desktop".
// Its directory is AMPWARDEN_AUTOSTART_DIR when set, else
// /etc/xdg/autostart for root (every user's logon) and
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart) for anyone else.
#pragma once

#include <string>

#include "contracts/export.h"

inline constexpr const char* kAutostartFileName = "Ampwarden.desktop";

// The directory of the entry, as above (empty when no home is known).
AW_EXPORT std::string AutostartDirectory();

// enabled: an entry that starts the console ("Ampwarden" of programDir);
// disabled: the same entry kept, with Hidden=true. The directory is created
// when missing; the file is replaced atomically. Returns 1, or 0 when it
// could not be written.
AW_EXPORT int SetLogonStart(bool enabled, const std::string& programDir,
                            const std::string& directory);

// The Exec= value that runs program with no arguments: the path quoted and
// escaped as desktop entries require.
AW_EXPORT std::string DesktopExecValue(const std::string& program);
