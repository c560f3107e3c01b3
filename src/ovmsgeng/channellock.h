// CChannelSegment::CLock: holding a channel's robust mutex for a bounded
// time, with the repair of what a holder that died left behind.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <string>

#include "ovmsgeng/channelsegment.h"

// Holds the channel's mutex with thread cancellation held off (a cancelled
// holder would leave the channel to the repair path for no reason), repairs
// what a holder that died left behind, and checks the counters before the
// caller uses them. The wait is bounded: a process stopped or hung while it
// holds the mutex must not stop every other member with it.
class CChannelSegment::CLock {
public:
    explicit CLock(CChannelSegment& segment);
    ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
    explicit operator bool() const { return m_held; }
    // Another process held the mutex past the bound (or still holds it).
    bool TimedOut() const;
    // The same holder as at the last timed-out wait: already reported once.
    bool Again() const { return m_again; }
    // Who held it, for the caller's report.
    std::string Holder() const;

private:
    CChannelSegment& m_segment;
    int m_cancelState = PTHREAD_CANCEL_ENABLE;
    int m_error = 0;
    pid_t m_holder = 0;
    bool m_held = false;
    bool m_repaired = false;
    bool m_again = false;
    bool m_freed = false;
    std::string m_damage;
};
