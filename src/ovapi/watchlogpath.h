// Where a module's watch-log file may lie. The watch-log settings file sits
// beside the settings, where members of the access group may write, and the
// service that appends to the log file runs as root: a FILE_NAME of their
// choosing must not make root create or extend a file anywhere else. A log
// file is therefore taken only inside the program directory's own tree or the
// log directory (where the warning result log "Ampwarden.log" of the program
// directory lies, /var/log/ampwarden/ for the package), reached through no
// symbolic link, and only when it is a plain file: opening it never blocks
// (a FIFO planted there loses that file's output, never a thread).
// A relative FILE_NAME is taken from the program directory.
#pragma once

#include <string>

// Decides FILE_NAME's place, once, when the settings are read. true with
// *stored the path to keep: absolute, through real directories only, with
// no "." or ".." in it (the part of it that does not exist yet, if any, is
// made of plain names). false with *why saying why it is refused.
bool CheckWatchLogPath(const std::string& file, std::string* stored, std::string* why);

// Opens a path that CheckWatchLogPath gave for appending, creating the file
// (mode 0640) when missing; -1 when a symbolic link lies anywhere on the path
// now, when the file is no plain file of one name, or when it cannot be
// opened. Never blocks.
int OpenWatchLogFile(const std::string& stored);
