// The journal an admin reads: every line the watch log writes to it, and
// the story lines of the system (a UPS found or lost, an event begun or
// cleared, a warning sent or failed, a countdown, each step of a shutdown),
// each one entry with a priority and the fields AW_MODULE (the module that
// wrote it) and AW_EVENT (the event it is about, where there is one).
//
// Where systemd runs this process with its standard error connected to the
// journal (JOURNAL_STREAM names that stream), entries go there natively
// through sd_journal_send, so that `journalctl -p warning` finds every
// failure; elsewhere each is written to standard error as one line
// (carriage returns left out, a line end added).
#pragma once

#include <string_view>

#include "contracts/export.h"

// syslog(3)'s numbers, as the journal's PRIORITY field takes them.
enum class JournalPriority : int { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6, kDebug = 7 };

// The priority of a watch-log level: 400 and above error, 300 warning, 250
// notice, 200 info, below that debug.
AW_EXPORT JournalPriority JournalPriorityOfLevel(int level);

// No event: AW_EVENT is left out.
inline constexpr int kNoJournalEvent = -1;

// Writes one entry. message without trailing line ends.
AW_EXPORT void JournalWrite(JournalPriority priority, const char* module, int event,
                            std::string_view message);

// One line of the system's story in clear English, for the admin: always
// written (whatever the watch log's levels), never to a watch-log file.
AW_EXPORT void JournalStory(JournalPriority priority, const char* module, int event,
                            const char* format, ...) __attribute__((format(printf, 4, 5)));

// Whether entries go to the journal natively now (else to standard error).
AW_EXPORT bool JournalIsNative();
