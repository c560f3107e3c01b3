// The agent's countdown.
#include "awsevui/agentcountdown.h"

namespace {

constexpr UINT kCountdownTimer = 1;

}  // namespace

CAgentCountdown::CAgentCountdown(const COvfDataGroup& eventNames, Listener listener, int tickMs)
    : m_eventNames(eventNames), m_listener(std::move(listener)), m_tickMs(tickMs) {}

CAgentCountdown::~CAgentCountdown() {
    m_pTimer.reset();
}

void CAgentCountdown::Start(int seconds, UINT event) {
    if (m_pModel) {
        Close();
    }
    m_pModel = std::make_unique<CCountdown>(seconds, event, m_eventNames);
    m_lastTick = {};
    if (!m_pTimer) {
        m_pTimer = std::make_unique<COvMsgWindow>();
        m_pTimer->SetTimerHandler([this](UINT) { Tick(); });
    }
    m_pTimer->SetTimer(kCountdownTimer, m_tickMs);
    if (m_listener.opened) {
        m_listener.opened(*m_pModel);
    }
}

void CAgentCountdown::Cancel() {
    if (m_pModel) {
        Close();
    }
}

void CAgentCountdown::Tick() {
    if (!m_pModel) {
        return;
    }
    m_lastTick = m_pModel->Tick();
    if (m_listener.ticked) {
        m_listener.ticked(m_lastTick);
    }
    if (m_lastTick.shutdown) {
        // The service shuts down; here the window only goes.
        Close();
    }
}

void CAgentCountdown::Refuse() {
    if (m_pModel) {
        m_pModel->Refuse();
        Close();
    }
}

void CAgentCountdown::Hide() {
    if (m_pModel) {
        m_pModel->Hide();
        if (m_listener.hidden) {
            m_listener.hidden();
        }
    }
}

void CAgentCountdown::Unhide() {
    if (m_pModel) {
        m_pModel->Unhide();
        if (m_listener.unhidden) {
            m_listener.unhidden();
        }
    }
}

void CAgentCountdown::Close() {
    if (m_pTimer) {
        m_pTimer->KillTimer(kCountdownTimer);
    }
    m_pModel.reset();
    if (m_listener.closed) {
        m_listener.closed();
    }
}

const CCountdown* CAgentCountdown::Current() const {
    return m_pModel.get();
}
