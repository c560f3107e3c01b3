// The journal an admin reads: every line the watch log writes to it, and
// the story lines of the system (a UPS found or lost, an event begun or
// cleared, a warning sent or failed, a countdown, each step of a shutdown),
// each one entry with a priority and the fields AW_MODULE (the module that
// wrote it) and AW_EVENT (the event it is about, where there is one). The
// lines a flapping line repeats are damped (JournalDampedStory).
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
// The damped lines held back (below) are written before it, so that the
// journal keeps the order things happened in: nothing held comes after a
// power-off step.
AW_EXPORT void JournalStory(JournalPriority priority, const char* module, int event,
                            const char* format, ...) __attribute__((format(printf, 4, 5)));

// The story lines that a flapping line repeats, each kind damped apart.
enum class JournalStoryKind : int { kEvent, kCountdownStarted, kCountdownCancelled };

// A story line that a flapping line repeats: one of its kind about its
// event is written at most once per interval, the ones in between held and
// written as one when it is over, saying how many times it came
// (storydamper.h); a thread of the process writes them on time. Never for a
// line that reports a power-off step.
AW_EXPORT void JournalDampedStory(JournalStoryKind kind, JournalPriority priority,
                                  const char* module, int event, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The damped lines' interval, in seconds (60 until set; 0 damps nothing).
AW_EXPORT void JournalSetStoryInterval(int seconds);

// Writes the damped lines held back now (at the end of the process too).
AW_EXPORT void JournalWriteHeldStories();

// Whether entries go to the journal natively now (else to standard error).
AW_EXPORT bool JournalIsNative();
