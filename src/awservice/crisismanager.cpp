// The service's receiver.
#include "awservice/crisismanager.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "awservice/logonstart.h"
#include "awservice/servicemessages.h"
#include "contracts/items.h"
#include "crisis/crisisconditions.h"
#include "gwcomm/upslinksettings.h"
#include "ovapi/numbertext.h"
#include "ovapi/processpath.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";
constexpr int kPolarityPauseMs = 1000;
constexpr int kSecondsPerDay = 24 * 3600;

bool IsSettingsCommand(UINT id) {
    return id == kItemCmdBaseSettings || id == kItemCmdNetworkSettings ||
           (id >= kItemCmdNetMsgSettings && id <= kItemCmdSignalSettings);
}

std::string ValueText(const SettingRow& row, const COvfData& item) {
    switch (row.type) {
        case SettingType::kString:
            return item.Get_string();
        case SettingType::kFloat: {
            char text[64];
            CFormat(text, sizeof text, "%g", static_cast<double>(item.Get_float()));
            return text;
        }
        default:
            return std::to_string(item.Get_int());
    }
}

// On a computer that monitors a UPS served by another computer, "UPS will
// turn off" is the serving computer's forced shutdown (FSD): this computer
// goes down at once, whatever its own rule says, as the protocol's
// secondaries do, for the UPS will cut its power soon after.
bool IsServersForcedShutdown(UINT event, const COvfDataGroup& stored) {
    const int link = stored.GetIndex(kItemLink);
    return event == kEventUpsTurnOff && link >= 0 && stored.GetAt(link).Get_int() == kLinkRemote;
}

// The countdown a crisis asks for, in seconds; nothing when it asks for none.
std::optional<int> CountdownSeconds(const CrisisCondition& condition, const COvfDataGroup& stored) {
    if (IsServersForcedShutdown(condition.event, stored)) {
        return 0;
    }
    return ArmedDelay(condition, stored);
}

}  // namespace

CCrisisManager::CCrisisManager(COvMsgWindow* window)
    : m_pWindow(window),
      m_timeOfDay(LocalTimeOfDay),
      m_nowMs([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }),
      m_sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      m_platform(PlatformInfo::Current()),
      m_sequence(*this, [this] { return GetCloseType(); }) {}

CCrisisManager::~CCrisisManager() {
    m_leaving.store(true);
    // A quit command sent to the window from the engine's thread waits for
    // the window's thread; when that thread is the one destroying us, it
    // must handle the command before the engine can be stopped.
    if (m_pWindow != nullptr && m_pWindow->IsOwnThread()) {
        while (m_quitInFlight.load()) {
            COvMsgWindow::DispatchPending(10);
        }
    }
    LeaveEngine();
}

int CCrisisManager::LocalTimeOfDay() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

std::string CCrisisManager::SettingsFile() const {
    return m_settingsFile.empty() ? SettingsFilePath() : m_settingsFile;
}

void CCrisisManager::OnReceive(COvfDataGroup* group, UINT) {
    if (group == nullptr) {
        return;
    }
    for (int i = 0; i < group->GetSize(); ++i) {
        if (group->GetID(i) == kItemReadings) {
            m_lastReadingMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
        }
        HandleItem(group->GetID(i), group->GetAt(i));
    }
    if (!m_unchecked.empty()) {
        DecideUnchecked();
    }
}

void CCrisisManager::HandleItem(UINT id, const COvfData& item) {
    if (id == kItemCmdReloadSchedules) {
        PostToWindow(kMsgScheduleReload, 0, 0);
    } else if (IsSettingsCommand(id)) {
        // A missing file gets every default first, one that lacks keys the
        // missing ones, so that a write-back never leaves them at 0.
        CompleteSettings(SettingsFile());
        WriteBack(id);
        if (id == kItemCmdNetworkSettings) {
            // The UPS module reads these keys from the file when it opens its
            // link and server, which it does on 257: now that they are there.
            COvfDataGroup reopen;
            reopen.Add(1, kItemCmdBaseSettings);
            SendMsg(reopen, 0);
        }
        if (id == kItemCmdSignalSettings) {
            m_sleep(kPolarityPauseMs);
            COvfDataGroup changed;
            changed.Add(1, kItemPolarityChanged);
            SendMsg(changed, 0);
        }
    } else if (id == kItemCmdRecordSettings) {
        WriteBack(id);
        if (m_historyHook) {
            m_historyHook();
        }
    } else if (id == kItemIsStarPm) {
        WriteBack(id);
        std::string dir = m_autostartDir.empty() ? AutostartDirectory() : m_autostartDir;
        if (SetLogonStart(item.Get_int() == 1, ProgramDirectory(), dir) == 0) {
            WatchLine(kModule, kWatchWarning, "logon start entry in %s not written", dir.c_str());
        }
    } else if (id == kItemEventWarned) {
        EventWarned(static_cast<UINT>(item.Get_int()));
    } else if (id == kItemCrisisOnAtStart) {
        if (const CrisisCondition* on = FindCrisisByEvent(static_cast<UINT>(item.Get_int()))) {
            CrisisItem(id, *on);
        }
    } else if (id == kItemDisconnected) {
        if (m_trayHook) {
            m_trayHook(item.Get_int());
        }
    } else if (id == kItemCmdAbout) {
        if (!m_platform.IsVersion6OrLater() && m_aboutHook) {
            m_aboutHook();
        }
    } else if (id == kItemCmdQuit) {
        Quit();
    } else if (const CrisisCondition* delay = FindCrisisByDelay(id)) {
        DelayChanged(*delay, item.Get_UINT());
    } else if (const CrisisCondition* onOff = FindCrisisBySwitch(id)) {
        int current = m_currentEvent.load();
        if (item.Get_int() == 0 && current >= 0 && static_cast<UINT>(current) == onOff->event) {
            CrisisEnded(onOff->event);
        }
    } else if (id == kItemShutdownRefused) {
        if (item.Get_int() == 1) {
            m_crises.RefuseAllOn();
            CancelCountdown(kCountdownCancelRefused);
        }
    } else if (id == kItemCloseType) {
        SetCloseType(item.Get_int());
    }
}

void CCrisisManager::WriteBack(UINT command) {
    std::span<const SettingRow* const> rows = WriteBackSettings(command);
    if (rows.empty()) {
        return;
    }
    COvfDataGroup stored;
    GetData(stored);
    std::vector<std::pair<std::string, std::string>> values;
    for (const SettingRow* row : rows) {
        int position = stored.GetIndex(row->item);
        if (position >= 0) {
            values.emplace_back(row->key, ValueText(*row, stored.GetAt(position)));
        }
    }
    if (!values.empty()) {
        // A failed write is not reported to anyone; the watch log keeps it.
        if (OvWriteProfileSection(rows.front()->section, values, SettingsFile().c_str()) == 0) {
            WatchLine(kModule, kWatchDetail, "settings of command %u not written", command);
        }
    }
}

void CCrisisManager::CrisisItem(UINT item, const CrisisCondition& crisis) {
    const std::optional<bool> holds =
        m_crisisCheck ? m_crisisCheck(crisis.event) : std::optional<bool>(true);
    if (!holds) {
        WatchLine(kModule, kWatchProgress,
                  "item %u of event %u from process %u waits for the UPS module's reading", item,
                  crisis.event, SenderPid());
        m_unchecked.push_back({item, crisis.event, SenderPid()});
    } else if (*holds) {
        ActOn(item, crisis);
    } else {
        WatchLine(
            kModule, kWatchError,
            "item %u of event %u from process %u refused: the UPS module's latest reading does "
            "not show that crisis, so no countdown starts",
            item, crisis.event, SenderPid());
    }
}

void CCrisisManager::ActOn(UINT item, const CrisisCondition& crisis) {
    if (item == kItemCrisisOnAtStart) {
        FoundOnAtStart(crisis);
    } else {
        CrisisBegun(crisis, m_nowMs(), m_timeOfDay());
    }
}

void CCrisisManager::DecideUnchecked() {
    std::vector<Unchecked> waiting;
    waiting.swap(m_unchecked);
    for (const Unchecked& u : waiting) {
        const CrisisCondition* crisis = FindCrisisByEvent(u.event);
        const std::optional<bool> holds = m_crisisCheck(u.event);
        if (!holds) {
            m_unchecked.push_back(u);
        } else if (*holds) {
            ActOn(u.item, *crisis);
        } else {
            WatchLine(
                kModule, kWatchError,
                "item %u of event %u from process %u refused: the UPS module's reading does not "
                "show that crisis, so no countdown starts",
                u.item, u.event, u.pid);
        }
    }
}

void CCrisisManager::EventWarned(UINT event) {
    if (const CrisisCondition* begun = FindCrisisByEvent(event)) {
        CrisisItem(kItemEventWarned, *begun);
        return;
    }
    if (const CrisisCondition* cleared = FindCrisisByClearingEvent(event)) {
        m_crises.Clear(cleared->event);
        COvfDataGroup stored;
        GetData(stored);
        int onOff = stored.GetIndex(cleared->switchItem);
        int current = m_currentEvent.load();
        if (onOff >= 0 && stored.GetAt(onOff).Get_int() == 1 && current >= 0 &&
            static_cast<UINT>(current) == cleared->event) {
            CrisisEnded(cleared->event);
        }
    }
}

void CCrisisManager::FoundOnAtStart(const CrisisCondition& on) {
    if (m_crises.IsOn(on.event)) {
        return;  // known already: counting it from now would put it off
    }
    const long long nowMs = m_nowMs();
    const int timeOfDay = m_timeOfDay();
    long long startMs = nowMs;
    int startTimeOfDay = timeOfDay;
    COvfDataGroup stored;
    GetData(stored);
    const int published = stored.GetIndex(on.startTimeItem);
    std::optional<int> seconds = CountdownSeconds(on, stored);
    if (published >= 0 && seconds) {
        // The start time an earlier run published, when its countdown would
        // still be running: a restart then costs no time on battery and the
        // agent's countdown goes on as it was. An older one may be of a
        // crisis that is over, so this one counts from now.
        const int then = stored.GetAt(published).Get_int();
        const int since = ((timeOfDay - then) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
        if (then >= 0 && then < kSecondsPerDay && since < *seconds) {
            startMs = nowMs - since * 1000LL;
            startTimeOfDay = then;
        }
    }
    WatchLine(kModule, kWatchProgress, "the crisis of event %u was on at start: counted from %d",
              on.event, startTimeOfDay);
    CrisisBegun(on, startMs, startTimeOfDay);
}

const CrisisCondition* CCrisisManager::Owner() const {
    const int current = m_currentEvent.load();
    return current >= 0 ? FindCrisisByEvent(static_cast<UINT>(current)) : nullptr;
}

void CCrisisManager::CrisisBegun(const CrisisCondition& begun, long long startMs,
                                 int startTimeOfDay) {
    // Kept whatever the switch says: that it is on matters when another
    // crisis ends.
    m_crises.Begin(begun.event, startMs, startTimeOfDay);
    COvfDataGroup stored;
    GetData(stored);
    std::optional<int> seconds = CountdownSeconds(begun, stored);
    if (!seconds) {
        return;
    }
    // A newer crisis takes the countdown unless that would put the
    // shutdown off: a running countdown that ends sooner goes on.
    const CrisisCondition* owner = Owner();
    std::optional<int> ownerSeconds =
        owner != nullptr ? CountdownSeconds(*owner, stored) : std::nullopt;
    if (owner != nullptr && owner->event != begun.event && ownerSeconds &&
        m_crises.DeadlineMs(owner->event, *ownerSeconds) <
            m_crises.DeadlineMs(begun.event, *seconds)) {
        WatchLine(kModule, kWatchProgress,
                  "event %u is on too; the countdown of event %u ends sooner and goes on",
                  begun.event, owner->event);
        // The session agent started a countdown for the newer event of its
        // own accord: the owner's start time brings it back.
        PublishStartTime(*owner, m_crises.StartTimeOfDay(owner->event));
        return;
    }
    TakeCountdown(begun, *seconds);
}

void CCrisisManager::TakeCountdown(const CrisisCondition& condition, int seconds) {
    long long left = seconds - m_crises.ElapsedSeconds(condition.event, m_nowMs());
    m_currentEvent.store(static_cast<int>(condition.event));
    // Its own start time: the session agent counts the same time left.
    PublishStartTime(condition, m_crises.StartTimeOfDay(condition.event));
    StartCountdown(left < 0 ? 0 : static_cast<int>(left), condition.event);
}

void CCrisisManager::DelayChanged(const CrisisCondition& changed, UINT delay) {
    // The crisis that owns the countdown is always on and not refused.
    if (!m_crises.IsOn(changed.event) || m_crises.IsRefused(changed.event)) {
        return;
    }
    // Its countdown starts over with the new delay; then whichever crisis
    // now ends first owns the countdown.
    m_crises.Restart(changed.event, m_nowMs(), m_timeOfDay());
    COvfDataGroup stored;
    GetData(stored);
    const CrisisCondition* owner = Owner();
    auto delayOf = [&](const CrisisCondition& c) -> std::optional<int> {
        std::optional<int> seconds = CountdownSeconds(c, stored);
        if (&c == &changed && (seconds || owner == &changed)) {
            // The value in hand: the store may already hold later ones (a
            // switch-off that follows is handled when it comes).
            return IsServersForcedShutdown(c.event, stored) ? 0 : c.DelaySeconds(delay);
        }
        return seconds;
    };
    const CrisisCondition* next = m_crises.Earliest(delayOf, owner ? owner->event : changed.event);
    if (next == nullptr || (next == owner && next != &changed)) {
        return;
    }
    TakeCountdown(*next, *delayOf(*next));
}

void CCrisisManager::CrisisEnded(UINT event) {
    COvfDataGroup stored;
    GetData(stored);
    const CrisisCondition* next = m_crises.Earliest(
        [&](const CrisisCondition& condition) {
            return condition.event != event ? CountdownSeconds(condition, stored) : std::nullopt;
        },
        event);
    if (next == nullptr) {
        CancelCountdown();
        return;
    }
    const int seconds = *CountdownSeconds(*next, stored);
    WatchLine(kModule, kWatchProgress,
              "the crisis of event %u is over; event %u is still on: %lld s left", event,
              next->event,
              std::max(0LL, seconds - m_crises.ElapsedSeconds(next->event, m_nowMs())));
    TakeCountdown(*next, seconds);
}

void CCrisisManager::PublishStartTime(const CrisisCondition& condition, int timeOfDay) {
    if (m_platform.IsVersion6OrLater()) {
        m_publish.RemoveAll();
        m_publish.Add(timeOfDay, condition.startTimeItem);
        m_publish.Add(static_cast<int>(condition.event), kItemCountdownOwner);
        SendMsg(m_publish, 0);
    }
}

void CCrisisManager::PublishNoCountdown() {
    if (m_platform.IsVersion6OrLater()) {
        m_publish.RemoveAll();
        m_publish.Add(-1, kItemCountdownOwner);
        SendMsg(m_publish, 0);
    }
}

void CCrisisManager::StartCountdown(int seconds, UINT event) {
    PostToWindow(kMsgCountdownStart, static_cast<WPARAM>(seconds < 0 ? 0 : seconds),
                 static_cast<LPARAM>(event));
}

void CCrisisManager::CancelCountdown(WPARAM why) {
    m_currentEvent.store(-1);
    // Stored on the channel: an agent that starts later shows nothing,
    // whatever event it finds last warned of.
    PublishNoCountdown();
    PostToWindow(kMsgCountdownCancel, why, 0);
}

void CCrisisManager::PostToWindow(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (m_pWindow != nullptr) {
        m_pWindow->PostMessage(msg, wParam, lParam);
    }
}

void CCrisisManager::Quit() {
    m_quitInFlight.store(true);
    if (!m_leaving.load() && m_pWindow != nullptr) {
        m_pWindow->SendMessage(kMsgCommand, kCmdQuit, 0);
    }
    m_quitInFlight.store(false);
}
