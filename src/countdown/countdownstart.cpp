// The countdown left.
#include "countdown/countdownstart.h"

#include <ctime>

#include "ovapi/localsystemtime.h"

namespace {

constexpr int kDaySeconds = 24 * 3600;

}  // namespace

std::optional<int> CountdownSecondsLeft(int delaySeconds, int startTimeOfDay, int nowTimeOfDay,
                                        std::string* note) {
    if (note != nullptr) {
        note->clear();
    }
    long long elapsed = static_cast<long long>(nowTimeOfDay) - startTimeOfDay;
    if (elapsed < 0 && -elapsed <= kStartAheadToleranceSeconds) {
        if (note != nullptr) {
            *note = "the countdown start " + std::to_string(startTimeOfDay) + " lies " +
                    std::to_string(-elapsed) + " s ahead of now: counted from now";
        }
        elapsed = 0;
    } else if (elapsed < 0) {
        elapsed += kDaySeconds;  // began before midnight
    }
    long long left = delaySeconds - elapsed;
    if (left < 0) {
        if (note != nullptr) {
            *note = "the countdown that began at " + std::to_string(startTimeOfDay) + " (" +
                    std::to_string(elapsed) + " s ago) ran out " + std::to_string(-left) +
                    " s ago: not shown";
        }
        return std::nullopt;
    }
    return static_cast<int>(left);
}

int LocalTimeOfDaySeconds() {
    return LocalTimeOfDay(std::time(nullptr));
}
