// When a planned task (a row of T_Schedule) falls due, and the command it
// sends. Pure functions of the row and of explicit times, so that the
// runner's catch-up and clock rules can be tested without waiting.
//
// Repetitions (s_type): 0 once at s_begin; 1 every day at s_begin's time;
// 2 every week on the days whose digits (0 Sunday ... 6 Saturday) s_week
// holds; 3 every month on s_begin's day; 4 every N days, N the number in
// s_week, at s_begin + N days. Times are local.
//
// Tasks (s_state) and the command's four 16-bit words (0xFFFF, seconds,
// 0xFFFF, restore seconds): 0 self-test 10 s (769: FFFF,10,FFFF,0); 1 until
// the battery is low (769: FFFF,FFFF,FFFF,0); 2 for s_wait minutes (769);
// 3 turn off after s_wait minutes (770); 4 turn off after s_wait minutes and
// back on after s_sleep minutes (770).
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "eventdb/scheduletable.h"

// A row of T_Schedule, as the dialog stores it.
using Schedule = ScheduleRow;

struct ScheduleCommand {
    UINT item = 0;    // the self-test or the turn-off command
    WORD words[4]{};  // 0xFFFF, seconds, 0xFFFF, restore seconds
};

enum class ScheduleCommandResult { kSend, kNone, kTooLong };

// The command of the task. kNone for a kind outside 0 ... 4; kTooLong when a
// duration in seconds does not fit a 16-bit word (more than 1092 minutes,
// or negative): such a command is never sent cut short.
AW_EXPORT ScheduleCommandResult ScheduleCommandFor(const Schedule& schedule,
                                                   ScheduleCommand& command);

// The latest moment at or before now at which the schedule is due; nullopt
// when there is none (a repetition outside 0 ... 4, an every-N-days row
// whose N is not above 0, a weekly row without a day, a day of the month
// that no recent month has).
AW_EXPORT std::optional<std::time_t> LatestDue(const Schedule& schedule, std::time_t now);

// The moment of s_begin (local time).
AW_EXPORT std::time_t ScheduleBegin(const Schedule& schedule);

// For an every-N-days row run at due: the new s_begin, the latest moment of
// its cadence (s_begin + k * N days) at or before now, so that a late run
// neither shifts the cadence nor runs again for each day it missed.
AW_EXPORT std::time_t NextEveryNDaysBegin(const Schedule& schedule, std::time_t now);

// The number N of an every-N-days row (0 when s_week holds none).
AW_EXPORT int EveryNDays(const Schedule& schedule);
