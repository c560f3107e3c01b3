// CMsgEngine: the warning engine inside CGwWarn. It is the engine's member of
// the main channel: it takes the UPS status items, detects the events that
// begin (eventdetector.h), records each in "t_event" when event recording
// (item 1543) is on (the row is written by the event recorder's thread,
// eventrecorder.h, so that the disk is not on the way to 259), turns every
// active warning definition of the event into a request for its channel,
// and then announces the event with item 259. A crisis event found on at
// its first evaluation (at start, from the status the channel holds when it
// is a connected UPS's, or from the UPS module's first reply) is warned as
// any onset, unless the run before warned it (warnedcrises.h): it is then
// announced with item 271 alone. It owns the database
// worker (warndatabase.h), its member of the voice channel, the six channel
// workers, and the two lists of the pop-up and warning log windows.
// Beside the six workers of the design, the webhook and command channels
// start theirs with their first request.
//
// A flapping line is rate limited per event and channel (ovapi/ratelimit.h):
// onsets within WARNING "warninterval" of the last warning are held back
// and go out as one counted warning when the interval is over
// (warnduetimer.h), and its journal lines likewise (JournalDampedStory);
// the event rows and item 259 are never held back. The
// event rows are kept to RECORD "affairmax" (item 1545), the oldest going
// first.
//
// The database is never waited on after the start: the catalogue comes from
// the database worker when it can read it; until then (a database missing,
// corrupt or held at start) from the copy last read or the shipped one
// (fallbackcatalogue.h), so that events are detected, warned and counted
// down without it, and their rows written once it is there.
//
// Items it acts on, in group order:
//   257       rebuild the link description from 1025, 1026 and 1028
//   258       reload the warning definitions (read by the database worker;
//             what follows waits up to databaseWaitMs for them)
//   260-266   restart the network message, pop-up, sound, pager, SMS,
//             e-mail, voice channel
//   1087      show the warning log window (create its list from the log)
//   settings  1088-1095, 1115, 1281, 1344-1353, 1364-1367, 1376, 1408,
//             1542, 1543, 564: kept (warnsettings.h); 564 then evaluated
//   548, 549, 550, 560-568   evaluated (only a UPS module's, when the
//             options name its process)
//
// OnReceive runs on the channel's engine thread; start-up holds the state
// lock until it is done, so groups that arrive meanwhile wait and are then
// handled with everything loaded. The pop-up channel works on that thread;
// the other channels on their workers, which call back only to record.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovlmsg.h"
#include "gwwarn/eventdetector.h"
#include "gwwarn/gwwarnoptions.h"
#include "gwwarn/warncatalogue.h"
#include "gwwarn/warndatabase.h"
#include "gwwarn/warnduetimer.h"
#include "gwwarn/warnedcrises.h"
#include "gwwarn/warnhost.h"
#include "gwwarn/warnlistmodel.h"
#include "gwwarn/warnresultrecorder.h"
#include "gwwarn/warnsettings.h"
#include "gwwarn/warnwording.h"
#include "ovapi/ratelimit.h"
#include "ovwarn/warnfacts.h"

class CWarnThreadProc;

class AW_EXPORT CMsgEngine : public COvLMsg, public IWarnHost {
public:
    // Creates the database object and joins the voice channel (without it
    // the engine runs, and every voice send is a level-400 line).
    explicit CMsgEngine(const GwWarnOptions& options);
    // Leaves the main channel, then destroys, in this order: the pop-up
    // window's list, the database object, the voice channel member, the six
    // workers (each stopped), the warning log window's list.
    ~CMsgEngine() override;

    // The start-up after construction: joins the main channel, starts the
    // database worker and waits a moment for its catalogue (else takes the
    // fallback), sets up the alarm state list, takes the stored settings and
    // starts the channels. 1 when the engine runs; 0 when the channel cannot
    // be joined (logged).
    int Start();

    void OnReceive(COvfDataGroup* group, UINT flags) override;

    // IWarnHost.
    WarnSettingsValues Settings() const override { return m_settings.Snapshot(); }
    void RecordResult(int channelCode, WORD result, const std::string& from,
                      const std::string& text) override;
    int SendVoiceGroup(const COvfDataGroup& group) override;
    std::vector<std::string> AnnouncerCommand() const override;

    // What the engine holds, for the session agent's windows and for tests.
    bool HasVoiceChannel() const;
    std::string LinkDescription() const;
    std::vector<CWarnDefinition> Definitions() const;
    CAlarmStateList Alarms() const;
    bool HasPopupWindow() const;
    std::vector<WarnListRow> PopupRows() const;
    // "Clear All" of the pop-up window: empties its list.
    void ClearPopup();
    CWarnResultRecorder& Recorder() { return m_recorder; }
    // Whether the channel of a `wt_id` has a worker, and how many requests
    // wait in its queue.
    bool HasWorker(int warnType) const;
    std::size_t QueuedRequests(int warnType) const;
    // Event rows handed to the database worker and not yet written.
    std::size_t PendingEventRows() const;
    // Whether the catalogue in use was read from the database (not a copy
    // or the shipped one).
    bool CatalogueFromDatabase() const;
    // Whether the condition of the event holds in status (a UPS module's
    // reading), by the catalogue and settings the engine detects events
    // with: nothing when status lacks the event's item, false for an event
    // it does not know. Any thread may ask; it never waits on the engine's
    // work.
    std::optional<bool> ConditionHolds(int eventId, const COvfDataGroup& status) const;
    // How many received groups have been handled to their end.
    std::uint64_t HandledGroups() const { return m_handled.load(); }
    // Sends the held warnings that are due on the engine's clock; when the
    // next falls due (-1: none held). The timer thread's check, and tests'.
    std::int64_t SendDueWarnings();

private:
    // Takes a catalogue into use; the first one sets every event as
    // warned, a later one keeps the flags.
    void ApplyCatalogue(const CWarnCatalogue& catalogue, bool first);
    // The database worker read the catalogue (on its thread).
    void CatalogueRead();
    void TakeStoredSettings();
    void StartChannel(int warnType);
    void StartPopupChannel();
    std::unique_ptr<CWarnThreadProc> MakeWorker(int warnType);
    // The member holding a channel's worker; null for the pop-up channel and
    // an unknown one.
    std::unique_ptr<CWarnThreadProc>* WorkerSlot(int warnType);
    CWarnThreadProc* Worker(int warnType) const;
    void Evaluate(UINT param, const COvfData& value);
    // The status the channel holds at start, as the first evaluation.
    void EvaluateStoredStatus();
    void RecordEvent(int eventId, const std::string& desc);
    // What a webhook or command receiver is told of the event: the
    // catalogue's level, the readings and the countdown the channel holds.
    std::shared_ptr<WarnFacts> MakeFacts(const CEventDetector::Begun& event);
    void Warn(const CWarnDefinition& definition, std::shared_ptr<const WarnFacts> facts);
    // Warns the active definitions of the event, countOf(wt_id) saying for
    // each channel how many onsets its warning stands for (0: none now; 2
    // or more: said in the warning).
    void WarnEvent(const CEventDetector::Begun& event, const std::function<int(int)>& countOf);
    std::int64_t NowMs() const;
    // The event's story line: what began or cleared, where, with the readings.
    void TellJournal(const CEventDetector::Begun& event);
    // What the event's warnings say of where and when (warnwording.h).
    WarnWording Wording(const CEventDetector::Begun& event);
    void DeliverPopup(const CWarnDefinition& definition);

    GwWarnOptions m_options;
    CWarnSettings m_settings;
    CWarnResultRecorder m_recorder;
    std::unique_ptr<CWarnDatabase> m_pDatabase;

    mutable std::mutex m_voiceLock;  // guards the voice member against its destruction
    std::unique_ptr<COvLMsg> m_pVoiceEngine;

    // Everything below is the engine thread's, and start-up's under m_state.
    mutable std::mutex m_state;
    std::string m_hostName;
    std::string m_upsName;  // [NETWORK] upsname, else "ups"
    std::string m_linkDescription;
    WarnWording m_wording;  // of the event being warned now
    std::vector<CWarnDefinition> m_definitions;
    std::uint64_t m_catalogueRead = 0;  // the database worker's read in use, 0: fallback
    // The event types in use, for ConditionHolds.
    mutable std::mutex m_checkLock;
    std::vector<CEventType> m_checkTypes;
    CEventDetector m_detector;
    CWarnedCrises m_warnedCrises;
    std::set<unsigned> m_ignoredSenders;  // of status items, each logged once
    CRateLimit m_rateLimit;
    std::unique_ptr<CWarnListModel> m_pPopup;
    bool m_popupEverCreated = false;
    std::unique_ptr<CWarnThreadProc> m_pBpThreadProc;
    std::unique_ptr<CWarnThreadProc> m_pSMSThreadProc;
    std::unique_ptr<CWarnThreadProc> m_pEmailThreadProc;
    std::unique_ptr<CWarnThreadProc> m_pNetThreadProc;
    std::unique_ptr<CWarnThreadProc> m_pSoundThreadProc;
    std::unique_ptr<CWarnThreadProc> m_pVoiceThreadProc;
    std::unique_ptr<CWarnThreadProc> m_pWebhookThreadProc;  // started by its first request
    std::unique_ptr<CWarnThreadProc> m_pCommandThreadProc;  // likewise
    std::atomic<std::uint64_t> m_handled{0};
    // Declared last: it calls into everything above, so it goes first.
    std::unique_ptr<CWarnDueTimer> m_pDueTimer;
};
