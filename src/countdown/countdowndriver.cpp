// The countdown driver.
#include "countdown/countdowndriver.h"

#include "ovwnd/ovmsgwindow.h"

namespace {

constexpr UINT kCountdownTimer = 1;

}  // namespace

CCountdownDriver::CCountdownDriver(const COvfDataGroup& eventNames, Listener listener,
                                   Timing timing)
    : m_eventNames(eventNames), m_listener(std::move(listener)), m_timing(timing) {}

CCountdownDriver::~CCountdownDriver() = default;

void CCountdownDriver::Start(int seconds, UINT event) {
    if (m_pModel) {
        Close();
    }
    m_pModel = std::make_unique<CCountdown>(seconds, event, m_eventNames);
    m_lastTick = {};
    if (!m_pTimer) {
        m_pTimer = std::make_unique<COvMsgWindow>();
        m_pTimer->SetTimerHandler([this](UINT) { Tick(); });
    }
    // Nothing to count: a period's wait for the first tick would only delay
    // the shutdown. The tick still comes from the timer, after the messages
    // already queued, so that a newer countdown queued with it replaces it
    // first.
    const bool atOnce = m_timing.zeroTicksAtOnce && seconds <= 0;
    m_pTimer->SetTimer(kCountdownTimer, atOnce ? 0 : m_timing.tickMs);
    if (m_listener.opened) {
        m_listener.opened(*m_pModel);
    }
}

void CCountdownDriver::Cancel() {
    if (m_pModel) {
        Close();
    }
}

void CCountdownDriver::Tick() {
    if (!m_pModel) {
        return;
    }
    m_lastTick = m_pModel->Tick();
    if (m_listener.ticked) {
        m_listener.ticked(m_lastTick);
    }
    if (!m_lastTick.shutdown) {
        return;
    }
    // The countdown closes before the listener acts on its end, so that
    // nothing the listener dispatches can tick it again.
    const std::unique_ptr<CCountdown> finished = Close();
    if (m_listener.ranOut) {
        m_listener.ranOut(*finished);
    }
}

void CCountdownDriver::Refuse() {
    if (m_pModel) {
        m_pModel->Refuse();
        Close();
    }
}

void CCountdownDriver::Hide() {
    if (m_pModel) {
        m_pModel->Hide();
        if (m_listener.hidden) {
            m_listener.hidden();
        }
    }
}

void CCountdownDriver::Unhide() {
    if (m_pModel) {
        m_pModel->Unhide();
        if (m_listener.unhidden) {
            m_listener.unhidden();
        }
    }
}

std::unique_ptr<CCountdown> CCountdownDriver::Close() {
    // Only stopped: this may run inside the timer's own event, where its
    // window cannot be destroyed.
    m_pTimer->KillTimer(kCountdownTimer);
    std::unique_ptr<CCountdown> closed = std::move(m_pModel);
    if (m_listener.closed) {
        m_listener.closed();
    }
    return closed;
}
