// The first driver whose UPS answers.
#include "gwcomm/firstupsdriver.h"

#include "ovapi/watch.h"

CFirstUpsDriver::CFirstUpsDriver(std::vector<std::unique_ptr<CUpsDriver>> candidates,
                                 const char* name)
    : m_candidates(std::move(candidates)), m_name(name) {}

CFirstUpsDriver::~CFirstUpsDriver() {
    Close();
}

int CFirstUpsDriver::Open() {
    Close();
    for (const std::unique_ptr<CUpsDriver>& driver : m_candidates) {
        if (driver->Open() != 0) {
            m_pActive = driver.get();
            return 1;
        }
    }
    return 0;
}

int CFirstUpsDriver::Poll(UpsStatus& status) {
    if (m_pActive == nullptr) {
        status.connected = false;
        return 0;
    }
    return m_pActive->Poll(status);
}

int CFirstUpsDriver::Command(const UpsCommand& command) {
    if (m_pActive == nullptr) {
        WatchLine("GwComm.dll", kWatchWarning, "%s not sent: no UPS connected",
                  UpsCommandName(command.kind));
        return 0;
    }
    return m_pActive->Command(command);
}

void CFirstUpsDriver::Close() {
    if (m_pActive != nullptr) {
        m_pActive->Close();
        m_pActive = nullptr;
    }
}

bool CFirstUpsDriver::Info(UpsInfo& info) const {
    return m_pActive != nullptr && m_pActive->Info(info);
}

const char* CFirstUpsDriver::Name() const {
    return m_pActive != nullptr ? m_pActive->Name() : m_name.c_str();
}

bool CFirstUpsDriver::PortUnavailable() const {
    // Only a port chosen alone counts as missing or in use.
    return m_candidates.size() == 1 && m_candidates.front()->PortUnavailable();
}

int CFirstUpsDriver::MaxTurnOffDelay() const {
    return m_pActive != nullptr ? m_pActive->MaxTurnOffDelay() : -1;
}

bool CFirstUpsDriver::PollPacedByTheUps() const {
    return m_pActive != nullptr && m_pActive->PollPacedByTheUps();
}

bool CFirstUpsDriver::CanDo(const UpsCommand& command) const {
    // Before a UPS is found the command is tried as given, and refused then.
    return m_pActive == nullptr || m_pActive->CanDo(command);
}

void CFirstUpsDriver::SetChangeHandler(std::function<void()> handler) {
    for (const std::unique_ptr<CUpsDriver>& driver : m_candidates) {
        driver->SetChangeHandler(handler);
    }
}
