// CServiceBeatWatch: whether the monitoring service still speaks. Its
// running marker tells that the process lives, but a process that hangs
// (stopped, deadlocked) keeps the marker held; the service beats on the
// channel once a second while it watches the UPS (kItemServiceBeat), unless
// its UPS module has just told a reading (kItemReadings), which is as much a
// sign of life: a count that has not changed and no reading for kSilenceMs
// means it does not answer.
#pragma once

#include <functional>
#include <optional>

#include "contracts/export.h"

class AW_EXPORT CServiceBeatWatch {
public:
    using Clock = std::function<long long()>;  // milliseconds, monotonic
    static constexpr long long kSilenceMs = 5000;

    explicit CServiceBeatWatch(Clock clock = {});

    // A beat as it came on the channel (never one read from the channel's
    // store: that is the last beat of whoever sent it, however long ago).
    void Heard(int beat);
    // A reading of the service's UPS module as it came on the channel.
    void Alive();
    // The service was seen starting (its marker held again): its silence
    // counts from now.
    void Restart();
    // Whether a new beat or a reading came in the last kSilenceMs.
    bool Answers() const;

private:
    Clock m_clock;
    std::optional<int> m_beat;
    long long m_changedMs = 0;
};
