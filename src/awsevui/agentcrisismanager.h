// CAgentCrisisManager: the session agent's member of "Global\\Ampwarden"
// (the agent's CCrisisManager). OnReceive walks each group item by item on
// the engine's thread and hands what the user must see to the agent's
// window (IAgentHost): the sound and pop-up warnings of each event (by the
// definitions of both channels), the countdown of a crisis event and its
// end, the pop-up window's switch, the delivery results for the log window,
// the power (connection, mains, battery, charge, runtime) for the tray
// icon, the About box, and the service's power-off requests.
//
// The countdown follows the service's rules (switch 1 and delay stored).
// Besides the event itself, the service's word on which crisis owns its
// countdown (kItemCountdownOwner, with that crisis's start time) is
// followed: when the service keeps an older crisis's countdown, or hands it
// back to one when the newer ends, the agent shows that crisis's time left;
// when the service cancels, the countdown ends here too. A refusal
// (1084 = 1) from any member ends the countdown here too, as it does in
// the service, and so does the service's quit (2048), of which the user is
// told.
//
// Replay: right after joining, the stored items are handled as one group,
// with warnings only for the events 1057-1065. The countdown is the stored
// owner's, shortened by the time since its stored start (none when the
// owner is -1); only without a stored owner is it the last event's.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "awsevui/agenthost.h"
#include "awsevui/agentsettings.h"
#include "awsevui/agentsoundthreadproc.h"
#include "awsevui/warndefinitionmap.h"
#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "contracts/ovlmsg.h"

class COvDB;

class AW_EXPORT CAgentCrisisManager : public COvLMsg {
public:
    // host gets the window's work; db (may be null: no database) is used
    // for the definitions, under dbLock.
    CAgentCrisisManager(IAgentHost& host, COvDB* db, std::mutex* dbLock,
                        const AgentSettings& settings);
    ~CAgentCrisisManager() override;

    // Loads the definitions, tells the host whether the pop-up window
    // exists and starts the sound worker, as the settings file says.
    void Start();
    // Reads the stored items and handles them as one group in replay mode.
    void Replay();

    void OnReceive(COvfDataGroup* group, UINT flags) override;

    // The refusal of the countdown window: 1084 = 1 goes out and the
    // countdown is over here.
    int SendRefusal();
    // "&Quit...": 2048 = 1 goes out.
    int SendQuit();
    // "&Events display...": nothing to send; the agent shows its own log.

    // The countdown is over without a word from the service (it died).
    void ForgetCountdown() { m_currentEvent.store(-1); }

    int CurrentEvent() const { return m_currentEvent.load(); }
    // The service's last heartbeat heard (-1: none yet) and how many
    // reading counts came, for the tray's look at the service each second
    // (no wake-up of the window for either).
    int ServiceBeat() const { return m_serviceBeat.load(); }
    unsigned ReadingsHeard() const { return m_readingsHeard.load(); }
    const CWarnDefinitionMap& Definitions() const { return m_definitions; }
    CAgentSoundThreadProc* SoundWorker() { return m_pSoundThreadProc.get(); }
    bool PopupOn() const { return m_popupOn.load() != 0; }
    bool SoundOn() const { return m_soundOn.load() != 0; }
    int SoundOption() const { return m_soundOption.load(); }
    unsigned IdleCount() const { return m_idleCount.load(); }

    // Seams: the local time of day in seconds, a monotonic clock in ms, the
    // 500 ms wait before the definitions are read again (258).
    void SetTimeOfDay(std::function<int()> timeOfDay) { m_timeOfDay = std::move(timeOfDay); }
    void SetClock(std::function<long long()> nowMs) { m_nowMs = std::move(nowMs); }
    void SetSleeper(std::function<void(int)> sleep) { m_sleep = std::move(sleep); }

private:
    void Handle(const COvfDataGroup& group, int position, bool replay);
    void EventWarned(UINT event, const COvfDataGroup& stored, bool replay);
    void Warn(UINT event);
    void OwnerArrived(int owner, const COvfDataGroup& group, const COvfDataGroup& stored,
                      bool replay);
    void StartCountdown(int seconds, UINT event);
    void CancelCountdown();
    void LoadDefinitions();
    void SoundSwitch();

    IAgentHost& m_host;
    COvDB* m_pDb;
    std::mutex* m_pDbLock;
    AgentSettings m_settings;
    CWarnDefinitionMap m_definitions;
    std::unique_ptr<CAgentSoundThreadProc> m_pSoundThreadProc;  // engine thread after Start
    std::atomic<int> m_currentEvent{-1};
    std::atomic<int> m_popupOn{0};
    std::atomic<int> m_soundOn{0};
    std::atomic<int> m_soundOption{0};
    std::atomic<unsigned> m_idleCount{0};
    std::atomic<int> m_serviceBeat{-1};
    std::atomic<unsigned> m_readingsHeard{0};
    // Replay only: the store holds the service's owner of the countdown.
    bool m_replayOwnerStored = false;
    // The countdown last asked for: its length and when (engine thread).
    int m_lastSeconds = 0;
    long long m_lastStartMs = 0;
    std::function<int()> m_timeOfDay;
    std::function<long long()> m_nowMs;
    std::function<void(int)> m_sleep;
};
