// The planned UPS self-tests and turn-offs (T_Schedule, whose rows
// eventdb/scheduletable.h reads and writes) as the Schedules dialog lists
// and edits them, without its widgets. The service's runner sends
// the minutes as seconds in a 16-bit word, so they stay within
// kScheduleMinutesMost; it reloads the table on item 256, which the dialog
// sends after every change.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "eventdb/scheduletable.h"

// 0xFFFF seconds hold at most this many whole minutes.
inline constexpr int kScheduleMinutesMost = 0xFFFF / 60;
inline constexpr int kScheduleDaysMost = 3650;

// The texts of a row's columns: "task name", "Execute cycle", "Runing
// time" and "Start time" (translated).
AW_EXPORT std::string ScheduleTaskText(const ScheduleRow& row);
AW_EXPORT std::string ScheduleCycleText(const ScheduleRow& row);
AW_EXPORT std::string ScheduleRunningText(const ScheduleRow& row);
AW_EXPORT std::string ScheduleStartText(const ScheduleRow& row);
// The string ids of the tasks (0-4) and of the repetitions (0-4).
AW_EXPORT UINT ScheduleTaskTextId(int state);
AW_EXPORT UINT ScheduleRepeatTextId(int type);

// The "task" dialog that adds or changes one row.
class AW_EXPORT CScheduleEditModel {
public:
    using Clock = std::function<std::time_t()>;

    // A new row: a self-test of 10 s, once, at the next full hour.
    explicit CScheduleEditModel(Clock clock = {});
    // A row to change.
    CScheduleEditModel(const ScheduleRow& row, Clock clock = {});

    int task = 0;
    int repeat = 0;
    SYSTEMTIME begin{};           // local; only the date and the time of day count
    std::string week;             // weekly: the days' digits, 0 Sunday ... 6 Saturday, as typed
    std::string everyDays = "1";  // as typed
    std::string wait = "1";       // minutes, as typed
    std::string sleep = "1";      // minutes, as typed

    // The day's box, and ticking it (the digits stay in order).
    bool WeekDay(int day) const;
    void SetWeekDay(int day, bool on);

    bool WaitEnabled() const { return task >= 2 && task <= 4; }
    bool SleepEnabled() const { return task == 4; }
    bool WeekEnabled() const { return repeat == 2; }
    bool DaysEnabled() const { return repeat == 4; }

    // OK: the row to store (id kept), or false with the message.
    bool Validate(ScheduleRow* row, std::string* message) const;

private:
    std::time_t Now() const;

    Clock m_clock;
    int m_id = 0;
};
