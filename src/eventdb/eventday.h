// EventDay: a local calendar day, the unit in which the event log viewer,
// its delete dialog and ampwardenctl choose the events and samples they
// show: from 0:00:00 of the first day to 23:59:59 of the last.
#pragma once

#include <compare>
#include <ctime>
#include <string>

#include "contracts/export.h"

struct AW_EXPORT EventDay {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;
    bool operator==(const EventDay&) const = default;
    auto operator<=>(const EventDay&) const = default;

    static EventDay Local(std::time_t when);

    // "Y-M-D <time>", unpadded, as a statement's date literal holds it.
    std::string Text(const char* time) const;
};
