// A moment as the local calendar date and time of day, the form the
// database's dates, the schedules and the history are kept in.
#pragma once

#include <ctime>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// The local date, weekday and time of day (to the second) of when.
AW_EXPORT SYSTEMTIME LocalSystemTime(std::time_t when);

// The local time of day of when, in seconds after midnight (0 ... 86399):
// how the programs tell each other when a countdown or turn-off began.
AW_EXPORT int LocalTimeOfDay(std::time_t when);
