// The session agent's receiver.
#include "awsevui/agentcrisismanager.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "contracts/events.h"
#include "contracts/items.h"
#include "countdown/countdownstart.h"
#include "crisis/crisisconditions.h"
#include "gwwarn/warnchannel.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwSevUI";
constexpr int kReloadPauseMs = 500;
// A start time that gives this much the same time left as the countdown
// already shown is the same countdown (the service's announcement of the
// start the agent has already acted on).
constexpr long long kSameCountdownSeconds = 2;

// The events whose warnings a replay gives: the conditions that can still
// be on.
bool ReplayWarns(UINT event) {
    return event >= kEventBatteryLow && event <= kEventDisconnected;
}

void Note(const std::string& note) {
    if (!note.empty()) {
        WatchLine(kModule, kWatchWarning, "%s", note.c_str());
    }
}

// The value of id: from the group when it holds one, else the stored one.
const COvfData& ValueOf(UINT id, const COvfDataGroup& group, const COvfDataGroup& stored) {
    return group.GetIndex(id) >= 0 ? group[id] : stored[id];
}

}  // namespace

CAgentCrisisManager::CAgentCrisisManager(IAgentHost& host, COvDB* db, std::mutex* dbLock,
                                         const AgentSettings& settings)
    : m_host(host),
      m_pDb(db),
      m_pDbLock(dbLock),
      m_settings(settings),
      m_timeOfDay(LocalTimeOfDaySeconds),
      m_nowMs([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }),
      m_sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {
    m_popupOn.store(settings.isWindow);
    m_soundOn.store(settings.isSound);
    m_soundOption.store(settings.soundDegree);
    m_idleCount.store(settings.idleTime);
}

CAgentCrisisManager::~CAgentCrisisManager() {
    LeaveEngine();
    if (m_pSoundThreadProc) {
        m_pSoundThreadProc->Stop();
    }
}

void CAgentCrisisManager::Start() {
    LoadDefinitions();
    m_host.PopupSwitch(m_popupOn.load() != 0);
    SoundSwitch();
}

void CAgentCrisisManager::LoadDefinitions() {
    if (m_pDb == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(*m_pDbLock);
    m_definitions.Load(*m_pDb, m_settings.soundDirectory);
}

void CAgentCrisisManager::SoundSwitch() {
    if (m_soundOn.load() != 0) {
        if (!m_pSoundThreadProc) {
            auto worker = std::make_unique<CAgentSoundThreadProc>(
                [this] { return m_soundOn.load() != 0; }, [this] { return m_idleCount.load(); });
            if (worker->Create() == 0) {
                WatchErrorBlock(kModule, __FILE__, __LINE__, "m_pSoundThreadProc");
                return;
            }
            m_pSoundThreadProc = std::move(worker);
        }
    } else if (m_pSoundThreadProc) {
        m_pSoundThreadProc->Stop();
        m_pSoundThreadProc.reset();
    }
}

void CAgentCrisisManager::Replay() {
    COvfDataGroup stored;
    if (GetData(stored) == 0) {
        return;
    }
    // The service's word on which crisis owns the countdown beats what the
    // last event warned of: a crisis handed back, or a countdown refused
    // while this agent did not run, leaves an event behind that says
    // otherwise.
    m_replayOwnerStored = stored.GetIndex(kItemCountdownOwner) >= 0;
    for (int i = 0; i < stored.GetSize(); ++i) {
        Handle(stored, i, true);
    }
    m_replayOwnerStored = false;
}

void CAgentCrisisManager::OnReceive(COvfDataGroup* group, UINT) {
    if (group == nullptr) {
        return;
    }
    for (int i = 0; i < group->GetSize(); ++i) {
        Handle(*group, i, false);
    }
}

void CAgentCrisisManager::Handle(const COvfDataGroup& group, int position, bool replay) {
    const UINT id = group.GetID(position);
    const COvfData& item = group.GetAt(position);
    switch (id) {
        case kItemSoundReload:
            if (!replay) {
                m_sleep(kReloadPauseMs);
                LoadDefinitions();
            }
            return;
        case kItemEventWarned: {
            COvfDataGroup stored;
            GetData(stored);
            EventWarned(static_cast<UINT>(item.Get_int()), stored, replay);
            return;
        }
        case kItemCmdPopupSettings: {
            COvfDataGroup stored;
            GetData(stored);
            m_popupOn.store(ValueOf(kItemIsWindow, group, stored).Get_int());
            m_host.PopupSwitch(m_popupOn.load() != 0);
            return;
        }
        case kItemCmdSoundSettings: {
            COvfDataGroup stored;
            GetData(stored);
            m_soundOn.store(ValueOf(kItemIsSound, group, stored).Get_int());
            SoundSwitch();
            return;
        }
        case kItemServiceBeat:
            // The store's beat is the last one of whoever sent it.
            if (!replay) {
                m_serviceBeat.store(item.Get_int());
            }
            return;
        case kItemReadings:
            if (!replay) {
                m_readingsHeard.fetch_add(1);
            }
            return;
        case kItemDisconnected:
        case kItemMainsFailed:
        case kItemBatteryLow:
        case kItemBatteryCapacity:
        case kItemBatteryRuntime:
            m_host.PowerItem(item);
            return;
        case kItemCmdAbout:
            if (!replay) {
                m_host.ShowAbout();
            }
            return;
        case kItemIsWindow:
            m_popupOn.store(item.Get_int());
            return;
        case kItemIsSound:
            m_soundOn.store(item.Get_int());
            return;
        case kItemSoundDegree:
            m_soundOption.store(item.Get_int());
            return;
        case kItemIdleTime:
            m_idleCount.store(item.Get_UINT());
            return;
        case kItemWarnResult:
            if (!replay) {
                COvfDataGroup stored;
                GetData(stored);
                WarnResultLine line;
                line.level = ValueOf(kItemWarnResultLevel, group, stored).Get_short();
                line.result = ValueOf(kItemWarnResultCode, group, stored).Get_BYTE();
                line.channel = ValueOf(kItemWarnResultChannel, group, stored).Get_BYTE();
                line.from = ValueOf(kItemWarnResultFrom, group, stored).Get_string();
                line.text = ValueOf(kItemWarnResultText, group, stored).Get_string();
                m_host.WarnResult(line);
            }
            return;
        case kItemShutdownRefused:
            // Refused on another desktop: the service's countdown is over.
            if (!replay && item.Get_int() == 1 && m_currentEvent.load() >= 0) {
                WatchLine(kModule, kWatchProgress,
                          "the shutdown was refused elsewhere: the countdown ends");
                CancelCountdown();
            }
            return;
        case kItemCmdQuit:
            // A stored 2048 is an earlier run's: the service may run again.
            if (!replay) {
                m_currentEvent.store(-1);
                m_host.ServiceStopped();
            }
            return;
        case kItemCountdownOwner: {
            COvfDataGroup stored;
            GetData(stored);
            OwnerArrived(item.Get_int(), group, stored, replay);
            return;
        }
        case kItemPowerAttempt:
            if (!replay) {
                PowerAttempt attempt;
                if (ReadPowerAttempt(item, attempt)) {
                    m_host.PowerAttemptReported(attempt);
                } else {
                    WatchLine(kModule, kWatchWarning,
                              "a power-off report of %u bytes that is not one: ignored",
                              item.Get_BufferLength());
                }
            }
            return;
        default:
            break;
    }
    if (const CrisisCondition* delay = FindCrisisByDelay(id)) {
        const int current = m_currentEvent.load();
        if (!replay && current >= 0 && static_cast<UINT>(current) == delay->event) {
            StartCountdown(delay->DelaySeconds(item.Get_UINT()), delay->event);
        }
    } else if (const CrisisCondition* onOff = FindCrisisBySwitch(id)) {
        const int current = m_currentEvent.load();
        if (item.Get_int() == 0 && current >= 0 && static_cast<UINT>(current) == onOff->event) {
            CancelCountdown();
        }
    }
}

void CAgentCrisisManager::EventWarned(UINT event, const COvfDataGroup& stored, bool replay) {
    if (!replay) {
        m_host.EventBegun(event);
    }
    if (!replay || ReplayWarns(event)) {
        Warn(event);
    }
    if (replay && m_replayOwnerStored) {
        return;  // the stored owner decides (OwnerArrived)
    }
    if (const CrisisCondition* begun = FindCrisisByEvent(event)) {
        std::optional<int> seconds = ArmedDelay(*begun, stored);
        if (!seconds) {
            return;
        }
        if (replay) {
            if (int start = stored.GetIndex(begun->startTimeItem); start >= 0) {
                std::string note;
                seconds = CountdownSecondsLeft(*seconds, stored.GetAt(start).Get_int(),
                                               m_timeOfDay(), &note);
                Note(note);
                if (!seconds) {
                    return;
                }
            }
        }
        m_currentEvent.store(static_cast<int>(event));
        StartCountdown(*seconds, event);
        return;
    }
    if (const CrisisCondition* cleared = FindCrisisByClearingEvent(event)) {
        int onOff = stored.GetIndex(cleared->switchItem);
        int current = m_currentEvent.load();
        if (onOff >= 0 && stored.GetAt(onOff).Get_int() == 1 && current >= 0 &&
            static_cast<UINT>(current) == cleared->event) {
            CancelCountdown();
        }
    }
}

void CAgentCrisisManager::Warn(UINT event) {
    const int e = static_cast<int>(event);
    if (std::optional<CWarnDefinition> sound = m_definitions.Find(e, kWarnTypeSound);
        sound && sound->active == 1) {
        if (m_pSoundThreadProc) {
            const std::string from = "User:" + sound->user + " ";
            m_pSoundThreadProc->Queue(std::make_unique<CWarnRequest>(CWarnRequest::Sound(
                from, sound->desc, static_cast<BYTE>(m_soundOption.load() & 0xFF))));
        }
    }
    if (std::optional<CWarnDefinition> popup = m_definitions.Find(e, kWarnTypePopup);
        popup && popup->active == 1) {
        PopupLine line;
        line.level = std::atoi(popup->target.c_str());
        line.from = "User:" + popup->user + " ";
        line.text = popup->desc;
        line.event = event;
        line.crisis = FindCrisisByEvent(event) != nullptr;
        m_host.ShowPopupLine(line);
    }
}

void CAgentCrisisManager::OwnerArrived(int owner, const COvfDataGroup& group,
                                       const COvfDataGroup& stored, bool replay) {
    if (owner < 0) {
        // The service's quit says it in the same group; 2048 tells why.
        if (!replay && m_currentEvent.load() >= 0 && group.GetIndex(kItemCmdQuit) < 0) {
            WatchLine(kModule, kWatchProgress,
                      "the service's countdown is over: the countdown ends here too");
            CancelCountdown();
        }
        return;
    }
    const CrisisCondition* condition = FindCrisisByEvent(static_cast<UINT>(owner));
    std::optional<int> delay = condition ? ArmedDelay(*condition, stored) : std::nullopt;
    if (!delay) {
        WatchLine(kModule, kWatchWarning,
                  "the service counts down for event %d, which is no crisis switched on here",
                  owner);
        return;
    }
    std::optional<int> left = delay;
    const bool started = group.GetIndex(condition->startTimeItem) >= 0 ||
                         stored.GetIndex(condition->startTimeItem) >= 0;
    if (started) {
        std::string note;
        left =
            CountdownSecondsLeft(*delay, ValueOf(condition->startTimeItem, group, stored).Get_int(),
                                 m_timeOfDay(), &note);
        Note(note);
        if (!left) {
            return;
        }
    }
    const int current = m_currentEvent.load();
    if (!replay && current == owner) {
        const long long shown = m_lastSeconds - (m_nowMs() - m_lastStartMs) / 1000;
        if (std::llabs(shown - *left) <= kSameCountdownSeconds) {
            return;  // the start this agent has shown already
        }
    }
    WatchLine(kModule, kWatchProgress, "the service counts down for event %d: %d s left", owner,
              *left);
    m_currentEvent.store(owner);
    StartCountdown(*left, condition->event);
}

void CAgentCrisisManager::StartCountdown(int seconds, UINT event) {
    m_lastSeconds = seconds < 0 ? 0 : seconds;
    m_lastStartMs = m_nowMs();
    m_host.CountdownStart(m_lastSeconds, event);
}

void CAgentCrisisManager::CancelCountdown() {
    m_currentEvent.store(-1);
    m_host.CountdownCancel();
}

int CAgentCrisisManager::SendRefusal() {
    // As in the service: a refused countdown is over, so a later change of
    // its delay starts nothing here either.
    m_currentEvent.store(-1);
    COvfDataGroup refusal;
    refusal.Add(1, kItemShutdownRefused);
    return SendMsg(refusal, 0);
}

int CAgentCrisisManager::SendQuit() {
    COvfDataGroup quit;
    quit.Add(1, kItemCmdQuit);
    return SendMsg(quit, 0);
}
