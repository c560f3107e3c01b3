// Monotonic clock for the USB link.
#include "ovusbhid/steadyusbclock.h"

#include <chrono>
#include <thread>

std::uint64_t CSteadyUsbClock::NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void CSteadyUsbClock::SleepMs(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}
