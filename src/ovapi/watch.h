// The watch log: levelled diagnostics that every module writes under its own
// module name, switched per module by "<program>_OvDebug.ini" beside the
// program. Messages go to the journal (ovapi/journal.h: one entry each, its
// priority from the level, AW_MODULE the module; standard error where the
// journal is not this process's), and, when the module's FILE_NAME is set,
// are appended to that file as they stand after a "[YYYY-MM-DD,HH:MM:SS]:"
// time stamp (no line end added, line feeds stored as they are). Where that
// file may lie, and why one elsewhere is refused with a line in the journal:
// watchlogpath.h.
// When the shared settings table cannot be set up, a message of level 400 or
// more still goes to the journal, and no file is written.
//
// A message is the pair InitWatch(module, level) then Watch(...), with
// nothing between them: InitWatch takes the process's (recursive) log lock
// and the Watch that follows releases it. The system's own code writes each
// message in one call, WatchLine or WatchLineTexts, which is that pair.
// Nothing here reports its own failures or throws.
#pragma once

#include "contracts/export.h"
#include "contracts/wintypes.h"

// Levels used by the system.
constexpr int kWatchDetail = 100;
constexpr int kWatchProgress = 200;
constexpr int kWatchWarning = 300;
constexpr int kWatchError = 400;

// Added to a level: a line for the system's developers (a fixed text of the
// design such as an asterisk marker or "... instence init fail!"), which
// keeps its level in the log file, but reaches the journal only as a detail
// (level 100, priority debug), so that at the default level the journal
// holds what an admin reads. The admin's own account of such a failure is a
// story line (ovapi/journal.h).
constexpr int kWatchInternal = 1 << 16;

// Takes the log lock (waits without limit). With a module name, stores it and
// the level for the next Watch and returns 1; with a null name returns 0 and
// changes nothing, but the lock is still taken, so a Watch must still follow.
AW_EXPORT int InitWatch(const char* module, int level);

// Whether a message of that module and level could be written: false only
// when the module's threshold, already held in the shared table, drops it.
// Lets a caller that logs at a detail level skip building the message; it
// takes no lock. A caller that asks still writes the InitWatch/Watch pair.
AW_EXPORT bool WatchWanted(const char* module, int level);

// Writes one printf-style message for the module and level of the preceding
// InitWatch, then releases the lock. Output beyond 65535 characters is cut.
AW_EXPORT void Watch(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes one message as two texts, each taken literally (never as a format):
// fileText, the system's own wording, to the module's log file, and
// journalText, in words an admin reads, to the journal;
// then releases the lock. For messages whose own wording is not English.
AW_EXPORT void WatchTexts(const char* fileText, const char* journalText);

// Writes a hexadecimal dump of length bytes at data as one message (taken
// literally, never as a format), then releases the lock. The third argument
// is not used.
AW_EXPORT void Watch(const BYTE* data, int length, const char* unused);

// One message in one call: InitWatch(module, level) then Watch(format, ...),
// with the same outputs, journal priority (kWatchInternal included) and lock.
// A message that the module's threshold drops is not formatted. module is
// not null.
AW_EXPORT void WatchLine(const char* module, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// InitWatch(module, level) then WatchTexts(fileText, journalText), in one
// call.
AW_EXPORT void WatchLineTexts(const char* module, int level, const char* fileText,
                              const char* journalText);

// The three-message error block of a failed internal check: "-----WATCH_ERROR
// _BEGIN-----", "<file>(<line>):<expression>", "-----WATCH_ERROR_END-----",
// each at level 400. A report only: the caller goes on.
AW_EXPORT void WatchErrorBlock(const char* module, const char* file, int line,
                               const char* expression);

// Checks a condition; when it fails, writes the error block and yields false.
#define OV_CHECK(module, expr) \
    ((expr) ? true : (WatchErrorBlock((module), __FILE__, __LINE__, #expr), false))
