// Whether the service beats.
#include "ovapi/servicebeatwatch.h"

#include <chrono>

namespace {

long long SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CServiceBeatWatch::CServiceBeatWatch(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(&SteadyMs)), m_changedMs(m_clock()) {}

void CServiceBeatWatch::Heard(int beat) {
    if (m_beat != beat) {
        m_beat = beat;
        m_changedMs = m_clock();
    }
}

void CServiceBeatWatch::Alive() {
    m_changedMs = m_clock();
}

void CServiceBeatWatch::Restart() {
    m_beat.reset();
    m_changedMs = m_clock();
}

bool CServiceBeatWatch::Answers() const {
    return m_clock() - m_changedMs < kSilenceMs;
}
