// The countdown host.
#include "awservice/countdownhost.h"

#include <ctime>

#include "awservice/servicemessages.h"
#include "ovapi/journal.h"
#include "ovapi/loggedvalue.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";

}  // namespace

CCountdownHost::CCountdownHost(COvMsgWindow& window, const COvfDataGroup& eventNames,
                               std::function<void()> runShutdown, int tickMs)
    : m_window(window),
      m_runShutdown(std::move(runShutdown)),
      m_driver(eventNames,
               {.ticked = [this](const CCountdown::TickResult& tick) { Ticked(tick); },
                .ranOut = [this](const CCountdown& countdown) { RanOut(countdown); }},
               {.tickMs = tickMs, .zeroTicksAtOnce = true}) {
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
        WatchLine(kModule, kWatchWarning,
                  "countdown of event %u ignored: the shutdown is under way", event);
        return;
    }
    m_driver.Start(seconds, event);
    const int length = m_driver.Current()->Seconds();
    const std::time_t at = std::time(nullptr) + length;
    std::tm local{};
    localtime_r(&at, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    JournalDampedStory(JournalStoryKind::kCountdownStarted, JournalPriority::kWarning, kModule,
                       static_cast<int>(event),
                       "countdown started for %s: this computer shuts down in %d s, at %s",
                       LoggedValue(m_driver.Current()->EventName()).c_str(), length, clock);
    if (m_report) {
        m_report(length);
    }
}

void CCountdownHost::Cancel(WPARAM why) {
    if (m_inShutdown) {
        return;
    }
    if (const CCountdown* countdown = m_driver.Current()) {
        JournalDampedStory(
            JournalStoryKind::kCountdownCancelled, JournalPriority::kNotice, kModule,
            static_cast<int>(countdown->Event()),
            "countdown for %s cancelled: %s; this computer stays on",
            LoggedValue(countdown->EventName()).c_str(),
            why == kCountdownCancelRefused ? "a user refused the shutdown" : "the crisis is over");
    }
    m_driver.Cancel();
}

void CCountdownHost::Ticked(const CCountdown::TickResult& tick) {
    const bool told = tick.secondsLeft == m_driver.Current()->Seconds();
    if (m_report && tick.ticked && !told && (tick.secondsLeft % 10 == 0 || tick.shutdown)) {
        m_report(tick.secondsLeft);
    }
}

void CCountdownHost::RanOut(const CCountdown& countdown) {
    WatchLine(kModule, kWatchError | kWatchInternal,
              "the countdown has run out: shutting down the system");
    JournalStory(JournalPriority::kWarning, kModule, static_cast<int>(countdown.Event()),
                 "countdown for %s ran out: this computer shuts down now",
                 LoggedValue(countdown.EventName()).c_str());
    m_inShutdown = true;
    if (m_runShutdown) {
        m_runShutdown();
    }
    m_inShutdown = false;
}
