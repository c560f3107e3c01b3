// The tool's link to the service.
#include "ctllink.h"

#include <chrono>

#include "contracts/channels.h"
#include "gwconfig/channelaccess.h"
#include "ovapi/runmarker.h"

std::string CCtlLink::AccessProblem() {
    return ChannelAccessProblem(kMainChannelName);
}

bool CCtlLink::ServiceRuns() {
    return CRunMarker::Exists(kServiceMarker);
}

bool CCtlLink::Join(std::string* message) {
    if (std::string problem = AccessProblem(); !problem.empty()) {
        *message = problem;
        return false;
    }
    if (InitEngine(kMainChannelName, CUIntArray(), nullptr, 0, 1024, 128) == 0) {
        *message = "the service's channel cannot be opened (the journal says why)";
        return false;
    }
    return true;
}

CSettingsSnapshot CCtlLink::Snapshot() {
    COvfDataGroup stored;
    GetData(stored);
    return CSettingsSnapshot(std::move(stored));
}

bool CCtlLink::Send(const COvfDataGroup& group) {
    return SendMsg(group, 0) != 0;
}

void CCtlLink::OnReceive(COvfDataGroup*, UINT) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_groups;
    }
    m_received.notify_all();
}

bool CCtlLink::WaitGroup(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const unsigned long seen = m_groups;
    return m_received.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_groups != seen; });
}

bool CCtlLink::WaitFor(const std::function<bool(const CSettingsSnapshot&)>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        unsigned long seen;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            seen = m_groups;
        }
        if (done(Snapshot())) {
            return true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_received.wait_until(lock, end, [&] { return m_groups != seen; })) {
            lock.unlock();
            return done(Snapshot());
        }
    }
}
