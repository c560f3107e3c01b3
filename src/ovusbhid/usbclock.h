// The time source of the USB link's timing rules (read time-outs, pacing of
// serial output, the idle watchdog), so tests can run them without waiting.
#pragma once

#include <cstdint>

#include "contracts/export.h"

class AW_EXPORT IUsbClock {
public:
    virtual ~IUsbClock() = default;
    // Milliseconds on a monotonic scale.
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};
