// The schedule rules.
#include "awservice/schedulerules.h"

#include <climits>
#include <cstdlib>

#include "contracts/items.h"

namespace {

constexpr std::time_t kDay = 86400;
constexpr WORD kAllWords = 0xFFFF;
constexpr int kMaxWordSeconds = 0xFFFF;

enum Repetition { kOnce = 0, kDaily = 1, kWeekly = 2, kMonthly = 3, kEveryNDays = 4 };

// The moment of a local date and time; nullopt when mktime moved it (a day
// that the month does not have).
std::optional<std::time_t> Local(int year, int month, int day, int hour, int minute, int second) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    std::time_t when = mktime(&t);
    if (when == static_cast<std::time_t>(-1) || t.tm_mday != day || t.tm_mon != month - 1) {
        return std::nullopt;
    }
    return when;
}

tm LocalParts(std::time_t when) {
    tm t{};
    localtime_r(&when, &t);
    return t;
}

// The local date k days before now's, at the begin's time of day.
std::optional<std::time_t> DaysBack(const tm& today, int k, const SYSTEMTIME& begin) {
    tm day = today;
    day.tm_mday -= k;
    day.tm_hour = 12;  // noon: no daylight-saving change moves the date
    day.tm_isdst = -1;
    mktime(&day);
    return Local(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, begin.wHour, begin.wMinute,
                 begin.wSecond);
}

bool WeekHasDay(const std::string& week, int weekday) {
    for (char c : week) {
        if (c == static_cast<char>('0' + weekday)) {
            return true;
        }
    }
    return false;
}

bool SecondsFit(long long minutes, WORD& out) {
    long long seconds = minutes * 60;
    if (minutes < 0 || seconds > kMaxWordSeconds) {
        return false;
    }
    out = static_cast<WORD>(seconds);
    return true;
}

}  // namespace

ScheduleCommandResult ScheduleCommandFor(const Schedule& schedule, ScheduleCommand& command) {
    command = {};
    command.words[0] = kAllWords;
    command.words[2] = kAllWords;
    switch (schedule.state) {
        case 0:
            command.item = kItemCmdUpsSelfTest;
            command.words[1] = 10;
            return ScheduleCommandResult::kSend;
        case 1:
            command.item = kItemCmdUpsSelfTest;
            command.words[1] = kAllWords;
            return ScheduleCommandResult::kSend;
        case 2:
        case 3:
            command.item = schedule.state == 2 ? kItemCmdUpsSelfTest : kItemCmdUpsTurnOff;
            return SecondsFit(schedule.wait, command.words[1]) ? ScheduleCommandResult::kSend
                                                               : ScheduleCommandResult::kTooLong;
        case 4:
            command.item = kItemCmdUpsTurnOff;
            return SecondsFit(schedule.wait, command.words[1]) &&
                           SecondsFit(schedule.sleep, command.words[3])
                       ? ScheduleCommandResult::kSend
                       : ScheduleCommandResult::kTooLong;
        default:
            return ScheduleCommandResult::kNone;
    }
}

std::time_t ScheduleBegin(const Schedule& schedule) {
    const SYSTEMTIME& b = schedule.begin;
    std::optional<std::time_t> when =
        Local(b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond);
    return when.value_or(static_cast<std::time_t>(-1));
}

int EveryNDays(const Schedule& schedule) {
    long n = std::strtol(schedule.week.c_str(), nullptr, 10);
    return n > 0 && n <= INT_MAX / static_cast<long>(kDay) ? static_cast<int>(n) : 0;
}

std::optional<std::time_t> LatestDue(const Schedule& schedule, std::time_t now) {
    const SYSTEMTIME& b = schedule.begin;
    const tm today = LocalParts(now);
    switch (schedule.type) {
        case kOnce: {
            std::time_t when = ScheduleBegin(schedule);
            if (when == static_cast<std::time_t>(-1) || when > now) {
                return std::nullopt;
            }
            return when;
        }
        case kDaily:
        case kWeekly:
            // Today or one of the days before; a week back at most.
            for (int k = 0; k <= (schedule.type == kDaily ? 1 : 7); ++k) {
                std::optional<std::time_t> when = DaysBack(today, k, b);
                if (!when || *when > now) {
                    continue;
                }
                if (schedule.type == kWeekly &&
                    !WeekHasDay(schedule.week, LocalParts(*when).tm_wday)) {
                    continue;
                }
                return when;
            }
            return std::nullopt;
        case kMonthly: {
            // This month or one before it; thirteen months hold every day
            // of the month but the 29th to 31st of February.
            int year = today.tm_year + 1900;
            int month = today.tm_mon + 1;
            for (int k = 0; k <= 13; ++k) {
                std::optional<std::time_t> when =
                    Local(year, month, b.wDay, b.wHour, b.wMinute, b.wSecond);
                if (when && *when <= now) {
                    return when;
                }
                if (--month == 0) {
                    month = 12;
                    --year;
                }
            }
            return std::nullopt;
        }
        case kEveryNDays: {
            int n = EveryNDays(schedule);
            std::time_t begin = ScheduleBegin(schedule);
            if (n == 0 || begin == static_cast<std::time_t>(-1)) {
                return std::nullopt;
            }
            std::time_t when = begin + static_cast<std::time_t>(n) * kDay;
            if (when > now) {
                return std::nullopt;
            }
            return when;
        }
        default:
            return std::nullopt;
    }
}

std::time_t NextEveryNDaysBegin(const Schedule& schedule, std::time_t now) {
    std::time_t begin = ScheduleBegin(schedule);
    std::time_t step = static_cast<std::time_t>(EveryNDays(schedule)) * kDay;
    if (step <= 0 || begin == static_cast<std::time_t>(-1) || now < begin + step) {
        return now;
    }
    return begin + ((now - begin) / step) * step;
}
