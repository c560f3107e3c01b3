// Local calendar days.
#include "eventdb/eventday.h"

#include <cstdio>

EventDay EventDay::Local(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string EventDay::Text(const char* time) const {
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d-%d %s", year, month, day, time);
    return text;
}
