// How much of a crisis countdown is left when a program learns of it late
// (it started after the countdown, or the service handed the countdown back
// to an older crisis): the delay less the time since the countdown began,
// both as times of day in seconds after local midnight, as the service
// publishes them.
#pragma once

#include <optional>
#include <string>

#include "contracts/export.h"

// A start up to this far ahead of now is a clock step, not yesterday.
inline constexpr int kStartAheadToleranceSeconds = 60;

// The seconds left: delay - (now - start), where a start later in the day
// than now (beyond the tolerance) began yesterday. nullopt when the
// countdown has already run out. note gets a line for the log when the
// start lies ahead of now or the countdown is over (else it is cleared).
AW_EXPORT std::optional<int> CountdownSecondsLeft(int delaySeconds, int startTimeOfDay,
                                                  int nowTimeOfDay, std::string* note);

// The local time of day in seconds after midnight.
AW_EXPORT int LocalTimeOfDaySeconds();
