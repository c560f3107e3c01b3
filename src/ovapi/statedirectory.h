// The service's own state directory: "state/" in the program directory (a
// system package links it to /var/lib/ampwarden/state), made on first use
// with mode 0700. It holds small files that only the service writes and
// reads back after a restart (which crises it warned of, the event
// catalogue it last read), never something another program may change: the
// directory must be this process's user's and writable by nobody else, and
// each file a plain file of that user, opened without following a link.
#pragma once

#include <string>

#include "contracts/export.h"

// The directory with its trailing '/', made when missing; empty (logged)
// when it cannot be made or is not this user's alone.
AW_EXPORT std::string StateDirectory();

// Replaces the file name of the state directory with text, through a
// temporary file and a rename, so that a reader never sees half of it.
// true on success; false (logged) otherwise.
AW_EXPORT bool WriteStateFile(const std::string& name, const std::string& text);

// Reads the file name of the state directory into *text (at most 1 MiB).
// false when it is missing, is not a plain file of this user with mode 0600
// at most, or cannot be read (all but a missing file logged).
AW_EXPORT bool ReadStateFile(const std::string& name, std::string* text);
