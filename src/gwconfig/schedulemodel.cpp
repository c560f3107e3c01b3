// The planned tasks' table and rules.
#include "gwconfig/schedulemodel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/pagemodel.h"
#include "ovapi/localsystemtime.h"

namespace {

enum Repetition { kOnce = 0, kDaily = 1, kWeekly = 2, kMonthly = 3, kEveryNDays = 4 };

const char* const kWeekDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The moment of a local date and time; -1 for one that does not exist.
std::time_t ToTime(const SYSTEMTIME& t) {
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    tm.tm_isdst = -1;
    const std::time_t when = mktime(&tm);
    if (when == static_cast<std::time_t>(-1) || tm.tm_mday != t.wDay || tm.tm_mon != t.wMonth - 1 ||
        t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59) {
        return -1;
    }
    return when;
}

}  // namespace

UINT ScheduleTaskTextId(int state) {
    static const UINT ids[] = {kStrTaskSelfTest10s, kStrTaskSelfTestBatteryLow,
                               kStrTaskSelfTestMinutes, kStrTaskTurnOff, kStrTaskTurnOffRestart};
    return state >= 0 && state <= 4 ? ids[state] : 0;
}

UINT ScheduleRepeatTextId(int type) {
    static const UINT ids[] = {kStrRepeatOnce, kStrRepeatDaily, kStrRepeatWeekly, kStrRepeatMonthly,
                               kStrRepeatEveryNDays};
    return type >= 0 && type <= 4 ? ids[type] : 0;
}

std::string ScheduleTaskText(const ScheduleRow& row) {
    const UINT id = ScheduleTaskTextId(row.state);
    return id != 0 ? TranslatedConfigText(id) : FormatConfigText(kStrTaskUnknown, row.state);
}

std::string ScheduleCycleText(const ScheduleRow& row) {
    if (row.type == kEveryNDays) {
        return FormatConfigText(kStrCycleEveryNDays, std::atoi(row.week.c_str()));
    }
    const UINT id = ScheduleRepeatTextId(row.type);
    std::string text = id != 0 ? TranslatedConfigText(id) : std::to_string(row.type);
    if (row.type == kWeekly) {
        // The stored text ends with a blank; the days follow it.
        if (text.empty() || text.back() != ' ') {
            text += ' ';
        }
        std::string days;
        for (char c : row.week) {
            if (c >= '0' && c <= '6') {
                days += (days.empty() ? "" : ", ") + std::string(kWeekDayNames[c - '0']);
            }
        }
        text += days;
    }
    return text;
}

std::string ScheduleRunningText(const ScheduleRow& row) {
    switch (row.state) {
        case 0:
            return TranslatedConfigText(kStrRunTenSeconds);
        case 1:
            return TranslatedConfigText(kStrRunUntilBatteryLow);
        case 2:
            return FormatConfigText(kStrRunMinutes, row.wait);
        case 3:
            return FormatConfigText(kStrRunOffMinutes, row.wait);
        case 4:
            return FormatConfigText(kStrRunOffOnMinutes, row.wait, row.sleep);
        default:
            return std::string();
    }
}

std::string ScheduleStartText(const ScheduleRow& row) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", row.begin.wYear,
                  row.begin.wMonth, row.begin.wDay, row.begin.wHour, row.begin.wMinute,
                  row.begin.wSecond);
    return text;
}

CScheduleEditModel::CScheduleEditModel(Clock clock) : m_clock(std::move(clock)) {
    begin = LocalSystemTime((Now() / 3600 + 1) * 3600);
}

CScheduleEditModel::CScheduleEditModel(const ScheduleRow& row, Clock clock)
    : m_clock(std::move(clock)), m_id(row.id) {
    task = row.state;
    repeat = row.type;
    begin = row.begin;
    if (row.type == kWeekly) {
        week = row.week;
    } else if (row.type == kEveryNDays) {
        everyDays = row.week;
    }
    if (WaitEnabled()) {
        wait = std::to_string(row.wait);
    }
    if (SleepEnabled()) {
        sleep = std::to_string(row.sleep);
    }
}

bool CScheduleEditModel::WeekDay(int day) const {
    return day >= 0 && day <= 6 && week.find(static_cast<char>('0' + day)) != std::string::npos;
}

void CScheduleEditModel::SetWeekDay(int day, bool on) {
    if (day < 0 || day > 6) {
        return;
    }
    std::string digits;
    for (char c : week) {
        if (c != '0' + day) {
            digits += c;
        }
    }
    if (on) {
        digits += static_cast<char>('0' + day);
    }
    std::sort(digits.begin(), digits.end());
    week = digits;
}

std::time_t CScheduleEditModel::Now() const {
    return m_clock ? m_clock() : std::time(nullptr);
}

bool CScheduleEditModel::Validate(ScheduleRow* row, std::string* message) const {
    ScheduleRow out;
    out.id = m_id;
    if (task < 0 || task > 4 || repeat < 0 || repeat > 4) {
        *message = TranslatedConfigText(kStrStartTimeInvalid);
        return false;
    }
    out.state = task;
    out.type = repeat;
    const std::time_t start = ToTime(begin);
    if (start < 0) {
        *message = TranslatedConfigText(kStrStartTimeInvalid);
        return false;
    }
    out.begin = LocalSystemTime(start);
    if (repeat == kOnce && start <= Now()) {
        *message = TranslatedConfigText(kStrOnceInThePast);
        return false;
    }
    if (repeat == kWeekly) {
        bool days[7] = {};
        for (char c : week) {
            if (c < '0' || c > '6') {
                *message = TranslatedConfigText(kStrWeekDaysInvalid);
                return false;
            }
            days[c - '0'] = true;
        }
        for (int d = 0; d < 7; ++d) {
            if (days[d]) {
                out.week += static_cast<char>('0' + d);
            }
        }
        if (out.week.empty()) {
            *message = TranslatedConfigText(kStrWeekDaysInvalid);
            return false;
        }
    } else if (repeat == kEveryNDays) {
        std::optional<int> n = ParseIntegerField(everyDays, 1, kScheduleDaysMost, nullptr);
        if (!n) {
            *message = FormatConfigText(kStrDayCountInvalid, kScheduleDaysMost);
            return false;
        }
        out.week = std::to_string(*n);
    }
    if (WaitEnabled()) {
        std::optional<int> n = ParseIntegerField(wait, 1, kScheduleMinutesMost, nullptr);
        if (!n) {
            *message = FormatConfigText(kStrWaitInvalid, kScheduleMinutesMost);
            return false;
        }
        out.wait = *n;
    }
    if (SleepEnabled()) {
        std::optional<int> n = ParseIntegerField(sleep, 1, kScheduleMinutesMost, nullptr);
        if (!n) {
            *message = FormatConfigText(kStrSleepInvalid, kScheduleMinutesMost);
            return false;
        }
        out.sleep = *n;
    }
    *row = out;
    return true;
}
