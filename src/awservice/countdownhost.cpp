// The countdown host.
#include "awservice/countdownhost.h"

#include <ctime>

#include "awservice/servicemessages.h"
#include "ovapi/journal.h"
#include "ovapi/loggedvalue.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";
constexpr UINT kCountdownTimer = 1;

}  // namespace

// The countdown window: the model and the window its timer lives on.
struct CCountdownHost::Window {
    Window(int seconds, UINT event, const COvfDataGroup& names) : model(seconds, event, names) {}
    CCountdown model;
    COvMsgWindow window;
};

CCountdownHost::CCountdownHost(COvMsgWindow& window, const COvfDataGroup& eventNames,
                               std::function<void()> runShutdown, int tickMs)
    : m_window(window),
      m_eventNames(eventNames),
      m_runShutdown(std::move(runShutdown)),
      m_tickMs(tickMs) {
    m_window.SetHandler(kMsgCountdownStart, [this](WPARAM seconds, LPARAM event) {
        Start(static_cast<int>(seconds), static_cast<UINT>(event));
        return 0;
    });
    m_window.SetHandler(kMsgCountdownCancel, [this](WPARAM why, LPARAM) {
        Cancel(why);
        return 0;
    });
}

CCountdownHost::~CCountdownHost() {
    m_window.SetHandler(kMsgCountdownStart, nullptr);
    m_window.SetHandler(kMsgCountdownCancel, nullptr);
}

void CCountdownHost::Start(int seconds, UINT event) {
    if (m_inShutdown) {
        InitWatch(kModule, kWatchWarning);
        Watch("countdown of event %u ignored: the shutdown is under way", event);
        return;
    }
    m_pRetired.reset();
    m_pCountdown.reset();
    m_pCountdown = std::make_unique<Window>(seconds, event, m_eventNames);
    const std::time_t at = std::time(nullptr) + (seconds > 0 ? seconds : 0);
    std::tm local{};
    localtime_r(&at, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    JournalStory(JournalPriority::kWarning, kModule, static_cast<int>(event),
                 "countdown started for %s: this computer shuts down in %d s, at %s",
                 LoggedValue(m_pCountdown->model.EventName()).c_str(), seconds > 0 ? seconds : 0,
                 clock);
    m_lastTick = {};
    m_pCountdown->window.SetTimerHandler([this](UINT) { Tick(); });
    // Nothing to count: a period's wait for the first tick would only delay
    // the shutdown (a serving computer's FSD, a delay of 0). The tick still
    // comes from the timer, after the messages already queued, so that a
    // newer countdown queued with it replaces it first.
    m_pCountdown->window.SetTimer(kCountdownTimer, seconds <= 0 ? 0 : m_tickMs);
    if (m_report) {
        m_report(seconds < 0 ? 0 : seconds);
    }
}

void CCountdownHost::Cancel(WPARAM why) {
    if (m_inShutdown) {
        return;
    }
    if (m_pCountdown) {
        JournalStory(
            JournalPriority::kNotice, kModule, static_cast<int>(m_pCountdown->model.Event()),
            "countdown for %s cancelled: %s; this computer stays on",
            LoggedValue(m_pCountdown->model.EventName()).c_str(),
            why == kCountdownCancelRefused ? "a user refused the shutdown" : "the crisis is over");
    }
    m_pRetired.reset();
    m_pCountdown.reset();
}

void CCountdownHost::Tick() {
    if (!m_pCountdown) {
        return;
    }
    m_lastTick = m_pCountdown->model.Tick();
    const bool told = m_lastTick.secondsLeft == m_pCountdown->model.Seconds();
    if (m_report && m_lastTick.ticked && !told &&
        (m_lastTick.secondsLeft % 10 == 0 || m_lastTick.shutdown)) {
        m_report(m_lastTick.secondsLeft);
    }
    if (!m_lastTick.shutdown) {
        return;
    }
    // The countdown window closes before the sequence runs, so that nothing
    // the sequence dispatches can tick it again.
    // The finished window is only retired here: this may run inside its
    // own timer event, where it cannot be destroyed.
    m_pRetired = std::move(m_pCountdown);
    m_pRetired->window.KillTimer(kCountdownTimer);
    InitWatch(kModule, kWatchError | kWatchInternal);
    Watch("the countdown has run out: shutting down the system");
    JournalStory(JournalPriority::kWarning, kModule, static_cast<int>(m_pRetired->model.Event()),
                 "countdown for %s ran out: this computer shuts down now",
                 LoggedValue(m_pRetired->model.EventName()).c_str());
    m_inShutdown = true;
    if (m_runShutdown) {
        m_runShutdown();
    }
    m_inShutdown = false;
}

void CCountdownHost::Refuse() {
    if (m_pCountdown) {
        m_pCountdown->model.Refuse();
        m_pCountdown.reset();
    }
}

void CCountdownHost::Hide() {
    if (m_pCountdown) {
        m_pCountdown->model.Hide();
    }
}

const CCountdown* CCountdownHost::Current() const {
    return m_pCountdown ? &m_pCountdown->model : nullptr;
}
