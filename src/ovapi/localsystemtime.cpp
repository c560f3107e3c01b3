// Local calendar time in the SYSTEMTIME form.
#include "ovapi/localsystemtime.h"

SYSTEMTIME LocalSystemTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(local.tm_year + 1900);
    t.wMonth = static_cast<WORD>(local.tm_mon + 1);
    t.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    t.wDay = static_cast<WORD>(local.tm_mday);
    t.wHour = static_cast<WORD>(local.tm_hour);
    t.wMinute = static_cast<WORD>(local.tm_min);
    t.wSecond = static_cast<WORD>(local.tm_sec);
    return t;
}

int LocalTimeOfDay(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}
