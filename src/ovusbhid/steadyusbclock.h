// The real clock: the monotonic system clock and a real sleep.
#pragma once

#include "contracts/export.h"
#include "ovusbhid/usbclock.h"

class AW_EXPORT CSteadyUsbClock : public IUsbClock {
public:
    std::uint64_t NowMs() override;
    void SleepMs(int ms) override;
};
