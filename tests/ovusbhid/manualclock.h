// A clock for the USB link's tests: time moves only when the link sleeps (or
// the test advances it), and every sleep is recorded.
#pragma once

#include <mutex>
#include <vector>

#include "ovusbhid/usbclock.h"

class ManualClock : public IUsbClock {
public:
    std::uint64_t NowMs() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void SleepMs(int ms) override {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(ms);
        now_ += static_cast<std::uint64_t>(ms > 0 ? ms : 0);
    }
    void Advance(int ms) {
        std::lock_guard lock(mutex_);
        now_ += static_cast<std::uint64_t>(ms);
    }
    std::vector<int> TakeSleeps() {
        std::lock_guard lock(mutex_);
        std::vector<int> taken;
        taken.swap(sleeps_);
        return taken;
    }

private:
    std::mutex mutex_;
    std::uint64_t now_ = 1000000;
    std::vector<int> sleeps_;
};
