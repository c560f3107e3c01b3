// The warning engine: start-up, receipt, evaluation and the pop-up channel.
#include "gwwarn/msgengine.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "contracts/events.h"
#include "contracts/items.h"
#include "eventdb/eventtable.h"
#include "gwwarn/bpthreadproc.h"
#include "gwwarn/commandthreadproc.h"
#include "gwwarn/emailthreadproc.h"
#include "gwwarn/eventreadings.h"
#include "gwwarn/fallbackcatalogue.h"
#include "gwwarn/gwwarnlog.h"
#include "gwwarn/gwwarnstrings.h"
#include "gwwarn/linkdescription.h"
#include "gwwarn/netthreadproc.h"
#include "gwwarn/smsthreadproc.h"
#include "gwwarn/soundthreadproc.h"
#include "gwwarn/voicethreadproc.h"
#include "gwwarn/warnchannel.h"
#include "gwwarn/warnjournal.h"
#include "gwwarn/warnrequest.h"
#include "gwwarn/warnwording.h"
#include "gwwarn/webhookthreadproc.h"
#include "ovapi/journal.h"
#include "ovapi/localsystemtime.h"
#include "ovapi/loggedvalue.h"
#include "ovapi/numbertext.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"

namespace {

void Pause(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

bool IsEvaluated(UINT id) {
    return id == kItemOutputLoad || id == kItemBatteryCapacity || id == kItemInternalTemperature ||
           id == kItemBatteryRuntime || (id >= kItemMainsFailed && id <= kItemDisconnected);
}

// Stops a channel's worker and drops it; a worker whose thread had to be
// given up on still runs in its object, which is kept for the process's
// life rather than freed under it (in a list that is never destroyed, so
// that the end of the process does not free it either).
void RetireWorker(std::unique_ptr<CWarnThreadProc>& slot) {
    if (!slot) {
        return;
    }
    slot->Stop();
    if (!slot->Abandoned()) {
        slot.reset();
        return;
    }
    WatchLine(kGwWarnModule, kWatchError, "%s worker does not end: left running, its memory kept",
              ChannelName(slot->ChannelCode()));
    static std::mutex keptLock;
    static auto* kept = new std::vector<CWarnThreadProc*>;
    std::lock_guard<std::mutex> lock(keptLock);
    kept->push_back(slot.release());
}

// The definition with the note that it stands for count onsets, in the
// texts its channel shows (a pager's code and a sound or voice file have
// none; a webhook and a command get the count as a field of its own, from
// WarnEvent): first in an SMS, which a cut keeps short.
CWarnDefinition WithRepeatNote(CWarnDefinition definition, int count) {
    const std::string note =
        "(" + std::to_string(count) + " " + TranslatedWarnText(kStrRepeatNote) + ")";
    switch (definition.warnType) {
        case kWarnTypeEmail:
            definition.desc += " " + note;
            definition.memo += "\n" + note;
            break;
        case kWarnTypeSms:
            definition.memo = note + " " + definition.memo;
            break;
        case kWarnTypeNetMessage:
        case kWarnTypePopup:
            definition.desc += " " + note;
            break;
        default:
            break;
    }
    return definition;
}

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Where a pop-up goes, as the journal says it: the session agents show it.
constexpr const char* kPopupReceiver = "the desktop";

// The channels in the order the engine starts them.
constexpr int kStartOrder[] = {kWarnTypePager,      kWarnTypeSms,   kWarnTypeEmail,
                               kWarnTypeNetMessage, kWarnTypeSound, kWarnTypeVoice};
// The channels whose worker starts with their first request: they have no
// switch, and most installations have no receiver of theirs.
constexpr int kOnDemand[] = {kWarnTypeWebhook, kWarnTypeCommand};

// The readings a webhook or command receiver is told of, by name.
struct ReadingItem {
    UINT item;
    const char* name;
    int decimals;
};
constexpr ReadingItem kReadings[] = {
    {kItemInputVoltage, "input_voltage", 1},
    {kItemInputFrequency, "input_frequency", 1},
    {kItemOutputVoltage, "output_voltage", 1},
    {kItemOutputFrequency, "output_frequency", 1},
    {kItemOutputLoad, "load", 1},
    {kItemBatteryCapacity, "battery_charge", 1},
    {kItemInternalTemperature, "temperature", 1},
    {kItemBatteryVoltage, "battery_voltage", 0},
    {kItemBatteryRuntime, "battery_runtime", 0},
};

int StoredInt(const COvfDataGroup& stored, UINT id, int fallback) {
    const int at = stored.GetIndex(id);
    return at < 0 ? fallback : stored.GetAt(at).Get_int();
}

}  // namespace

CMsgEngine::CMsgEngine(const GwWarnOptions& options)
    : m_options(options), m_recorder(this), m_hostName(HostName()) {
    CWarnDatabase::Options database;
    database.retryMs = m_options.databaseRetryMs;
    database.loadPauseMs = m_options.loadPauseMs;
    m_pDatabase.reset(new (std::nothrow) CWarnDatabase(database, [this] { CatalogueRead(); }));
    if (!m_pDatabase) {
        WatchLine(kGwWarnModule, kWatchError, "m_pOvDB = new COvDB--------------------->fail!");
    }
    m_pVoiceEngine = std::make_unique<COvLMsg>();
    if (!m_pVoiceEngine->InitEngine(m_options.voiceChannel.c_str(), CUIntArray(), nullptr, 0, 1024,
                                    128)) {
        WatchLine(kGwWarnModule, kWatchError, "local message engine init fail!");
        m_pVoiceEngine.reset();
    }
}

CMsgEngine::~CMsgEngine() {
    // First: its check takes the state lock and warns through the workers.
    if (m_pDueTimer) {
        m_pDueTimer->Stop();
    }
    LeaveEngine();
    // Its thread takes the state lock to hand a catalogue over: stopped
    // without holding it.
    if (m_pDatabase) {
        m_pDatabase->Stop();
    }
    std::lock_guard<std::mutex> lock(m_state);
    if (m_popupEverCreated) {
        WatchLine(kGwWarnModule, kWatchDetail, "pop-up window closed");
    }
    m_pDatabase.reset();
    m_pPopup.reset();
    {
        std::lock_guard<std::mutex> voice(m_voiceLock);
        m_pVoiceEngine.reset();
    }
    for (int type : kStartOrder) {
        RetireWorker(*WorkerSlot(type));
    }
    for (int type : kOnDemand) {
        RetireWorker(*WorkerSlot(type));
    }
    m_recorder.DestroyLog();
}

int CMsgEngine::Start() {
    std::lock_guard<std::mutex> lock(m_state);
    if (!InitEngine(m_options.channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128)) {
        WatchLine(kGwWarnModule, kWatchError, "Init m_pMsgEngine Fail");
        return 0;
    }
    // Before anything can be warned; its first check waits for this start.
    if (const SettingRow* row = FindSetting(SettingKey::kWarnInterval)) {
        const int interval = ReadSetting(*row, SettingsFilePath()).number;
        m_rateLimit.SetInterval(interval);
        // The journal's story of an event is damped by the same rule.
        JournalSetStoryInterval(interval);
    }
    m_pDueTimer = std::make_unique<CWarnDueTimer>([this] { return NowMs(); },
                                                  [this] { return SendDueWarnings(); });
    if (!m_pDueTimer->Start()) {
        WatchLine(kGwWarnModule, kWatchWarning,
                  "held warnings timer cannot start: they go out with the next");
        m_pDueTimer.reset();
    }
    Pause(m_options.connectPauseMs);
    CWarnCatalogue catalogue;
    std::uint64_t read = 0;
    if (!m_pDatabase) {
        GWWARN_MISSING("m_pOvDB");
    } else if (m_pDatabase->Start() &&
               m_pDatabase->WaitFirstTry(m_options.loadPauseMs + m_options.databaseWaitMs)) {
        read = m_pDatabase->Catalogue(&catalogue);
    }
    if (read == 0) {
        catalogue = FallbackCatalogue();
    }
    if (const SettingRow* row = FindSetting(SettingKey::kNetUpsName)) {
        m_upsName = ReadSetting(*row, SettingsFilePath()).text;
    }
    if (m_upsName.empty()) {
        m_upsName = "ups";
    }
    m_catalogueRead = read;
    ApplyCatalogue(catalogue, true);
    m_warnedCrises.Load();
    m_detector.SetWarnedBefore([this](int id) { return m_warnedCrises.Has(id); });
    TakeStoredSettings();
    for (int type : kStartOrder) {
        StartChannel(type);
    }
    StartPopupChannel();
    if (m_options.statusSender == 0) {
        EvaluateStoredStatus();
    }
    return 1;
}

std::int64_t CMsgEngine::NowMs() const {
    return m_options.clockMs ? m_options.clockMs() : SteadyMs();
}

std::int64_t CMsgEngine::SendDueWarnings() {
    std::lock_guard<std::mutex> lock(m_state);
    for (const CRateLimit::Due& due : m_rateLimit.TakeDue(NowMs())) {
        CEventDetector::Begun event{due.eventId, {}};
        for (const CEventType& type : m_detector.EventTypes()) {
            if (type.eventId == due.eventId) {
                event.desc = type.desc;
                break;
            }
        }
        WarnEvent(event, [&due](int warnType) { return warnType == due.kind ? due.count : 0; });
    }
    return m_rateLimit.NextDue();
}

void CMsgEngine::EvaluateStoredStatus() {
    COvfDataGroup stored;
    GetData(stored);
    // Only a reading of a connected UPS says what holds: before the UPS
    // module's first reply the store has the service's "normal" stand-ins or
    // an old run's values, and its first reply is evaluated when it comes.
    const int link = stored.GetIndex(kItemDisconnected);
    if (link < 0 || stored.GetAt(link).Get_int() != 0) {
        return;
    }
    const int mains = stored.GetIndex(kItemMainsFailed);
    m_detector.SetMainsFailed(mains >= 0 ? stored.GetAt(mains).Get_int() : 0);
    for (int i = 0; i < stored.GetSize(); ++i) {
        if (IsEvaluated(stored.GetID(i))) {
            Evaluate(stored.GetID(i), stored.GetAt(i));
        }
    }
}

void CMsgEngine::ApplyCatalogue(const CWarnCatalogue& catalogue, bool first) {
    m_definitions = PreparedDefinitions(catalogue.definitions, WarnFileDirectories::FromSettings());
    std::vector<CEventType> types = TranslatedEventTypes(catalogue.eventTypes);
    const std::vector<int> ids = EventIdsOf(types);
    {
        std::lock_guard<std::mutex> check(m_checkLock);
        m_checkTypes = types;
    }
    m_detector.SetEventTypes(std::move(types));
    if (first) {
        m_detector.ResetAlarms(ids);
    } else {
        m_detector.MergeAlarms(ids);
    }
}

void CMsgEngine::CatalogueRead() {
    std::lock_guard<std::mutex> lock(m_state);
    CWarnCatalogue catalogue;
    const std::uint64_t read = m_pDatabase->Catalogue(&catalogue);
    if (read <= m_catalogueRead) {
        return;  // the start took it
    }
    if (m_catalogueRead == 0) {
        WatchLine(kGwWarnModule, kWatchWarning,
                  "the event catalogue is read from the database again");
    }
    m_catalogueRead = read;
    ApplyCatalogue(catalogue, false);
}

std::optional<bool> CMsgEngine::ConditionHolds(int eventId, const COvfDataGroup& status) const {
    std::vector<CEventType> types;
    {
        std::lock_guard<std::mutex> check(m_checkLock);
        types = m_checkTypes;
    }
    const WarnSettingsValues settings = m_settings.Snapshot();
    // Judged as the engine's own detector judges: with the user's
    // thresholds, and the runtime left only while the mains have failed.
    CEventDetector detector;
    detector.SetCapacityThreshold(settings.capacityThreshold);
    detector.SetRuntimeThreshold(settings.runtimeThreshold);
    detector.SetMainsFailed(StoredInt(status, kItemMainsFailed, 0));
    for (const CEventType& type : types) {
        if (type.eventId != eventId) {
            continue;
        }
        const int at = status.GetIndex(static_cast<UINT>(type.param));
        if (at < 0) {
            return std::nullopt;
        }
        if (!IsComparable(type.condition)) {
            return false;
        }
        if ((eventId == static_cast<int>(kEventBypass)) && settings.suppress == 1) {
            return false;
        }
        return !detector.Rearms(type, status.GetAt(at));
    }
    return false;
}

bool CMsgEngine::CatalogueFromDatabase() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_catalogueRead > 0;
}

void CMsgEngine::TakeStoredSettings() {
    COvfDataGroup stored;
    GetData(stored);
    m_settings.ApplyAll(stored);
    const LinkItems link = LinkItems::From(stored);
    m_linkDescription = StartLinkDescription(link.kind, link.port, link.address);
    const WarnSettingsValues values = m_settings.Snapshot();
    m_detector.SetSuppress(values.suppress);
    m_detector.SetCapacityThreshold(values.capacityThreshold);
    m_detector.SetRuntimeThreshold(values.runtimeThreshold);
}

std::unique_ptr<CWarnThreadProc>* CMsgEngine::WorkerSlot(int warnType) {
    switch (warnType) {
        case kWarnTypePager:
            return &m_pBpThreadProc;
        case kWarnTypeSms:
            return &m_pSMSThreadProc;
        case kWarnTypeEmail:
            return &m_pEmailThreadProc;
        case kWarnTypeNetMessage:
            return &m_pNetThreadProc;
        case kWarnTypeSound:
            return &m_pSoundThreadProc;
        case kWarnTypeVoice:
            return &m_pVoiceThreadProc;
        case kWarnTypeWebhook:
            return &m_pWebhookThreadProc;
        case kWarnTypeCommand:
            return &m_pCommandThreadProc;
        default:
            return nullptr;
    }
}

CWarnThreadProc* CMsgEngine::Worker(int warnType) const {
    std::unique_ptr<CWarnThreadProc>* slot = const_cast<CMsgEngine*>(this)->WorkerSlot(warnType);
    return slot != nullptr ? slot->get() : nullptr;
}

std::unique_ptr<CWarnThreadProc> CMsgEngine::MakeWorker(int warnType) {
    switch (warnType) {
        case kWarnTypePager:
            return std::make_unique<CBpThreadProc>(*this);
        case kWarnTypeSms:
            return std::make_unique<CSMSThreadProc>(*this);
        case kWarnTypeEmail:
            return std::make_unique<CEmailThreadProc>(*this);
        case kWarnTypeNetMessage:
            return std::make_unique<CNetThreadProc>(*this);
        case kWarnTypeSound:
            return std::make_unique<CSoundThreadProc>(*this);
        case kWarnTypeVoice:
            return std::make_unique<CVoiceThreadProc>(*this);
        case kWarnTypeWebhook:
            return std::make_unique<CWebhookThreadProc>(*this);
        case kWarnTypeCommand:
            return std::make_unique<CCommandThreadProc>(*this);
        default:
            return nullptr;
    }
}

void CMsgEngine::StartChannel(int warnType) {
    std::unique_ptr<CWarnThreadProc>& slot = *WorkerSlot(warnType);
    RetireWorker(slot);
    const WarnSettingsValues settings = m_settings.Snapshot();
    if (!settings.ChannelOn(warnType)) {
        return;
    }
    std::unique_ptr<CWarnThreadProc> worker = MakeWorker(warnType);
    if (!worker || !worker->Create()) {
        WatchLine(kGwWarnModule, kWatchWarning, "%s worker thread cannot be created",
                  ChannelName(ChannelCodeOf(warnType)));
        return;
    }
    if (!worker->Setup(settings)) {
        WatchLine(kGwWarnModule, kWatchWarning, "%s", worker->InitFailMessage());
        return;
    }
    slot = std::move(worker);
}

void CMsgEngine::StartPopupChannel() {
    if (m_settings.Snapshot().popupOn != 0) {
        if (!m_pPopup) {
            m_pPopup = std::make_unique<CWarnListModel>();
            m_popupEverCreated = true;
        }
    } else {
        m_pPopup.reset();
    }
}

void CMsgEngine::OnReceive(COvfDataGroup* group, UINT) {
    std::unique_lock<std::mutex> lock(m_state);
    for (int i = 0; i < group->GetSize(); ++i) {
        const COvfData& item = group->GetAt(i);
        const UINT id = item.m_nID;
        switch (id) {
            case kItemCmdBaseSettings: {
                COvfDataGroup stored;
                GetData(stored);
                const LinkItems link = LinkItems::From(stored);
                if (auto changed = ChangedLinkDescription(link.kind, link.port, link.address)) {
                    m_linkDescription = *changed;
                }
                continue;
            }
            case kItemSoundReload: {
                // The groups after it are meant for the new definitions: a
                // moment's wait for them, never longer (a busy database).
                // The wait lets go of the engine: the database worker hands
                // each catalogue it reads over under this lock, and must be
                // free to begin the read waited for.
                bool answered = false;
                if (m_pDatabase) {
                    lock.unlock();
                    answered = m_pDatabase->Reload(m_options.databaseWaitMs);
                    lock.lock();
                }
                if (answered) {
                    CWarnCatalogue catalogue;
                    const std::uint64_t read = m_pDatabase->Catalogue(&catalogue);
                    if (read > m_catalogueRead) {
                        m_catalogueRead = read;
                        ApplyCatalogue(catalogue, false);
                    }
                }
                continue;
            }
            case kItemCmdNetMsgSettings:
                StartChannel(kWarnTypeNetMessage);
                continue;
            case kItemCmdPopupSettings:
                StartPopupChannel();
                continue;
            case kItemCmdSoundSettings:
                StartChannel(kWarnTypeSound);
                continue;
            case kItemCmdPagerSettings:
                StartChannel(kWarnTypePager);
                continue;
            case kItemCmdSmsSettings:
                StartChannel(kWarnTypeSms);
                continue;
            case kItemCmdEmailSettings:
                StartChannel(kWarnTypeEmail);
                continue;
            case kItemCmdVoiceSettings:
                StartChannel(kWarnTypeVoice);
                continue;
            case kItemCmdShowWarningLog:
                m_recorder.ShowLog();
                continue;
            default:
                break;
        }
        if (IsEvaluated(id) && m_options.statusSender != 0 &&
            SenderPid() != m_options.statusSender) {
            // A member's word is not a reading of the UPS: it would warn
            // everybody of a failure that is not, and leave the real one
            // unwarned as already sent.
            if (m_ignoredSenders.insert(SenderPid()).second) {
                WatchLine(kGwWarnModule, kWatchError,
                          "status item %u from process %u ignored: only the UPS module's "
                          "readings are evaluated",
                          id, SenderPid());
            }
            continue;
        }
        if (m_settings.Apply(item)) {
            if (id == kItemIsBatTempPer) {
                m_detector.SetCapacityThreshold(item.Get_int());
            } else if (id == kItemIsRuntimeMin) {
                m_detector.SetRuntimeThreshold(item.Get_int());
            } else if (id == kItemUpsType) {
                m_detector.SetSuppress(item.Get_int());
            }
        }
        if (id == kItemMainsFailed) {
            m_detector.SetMainsFailed(item.Get_int());
        }
        if (IsEvaluated(id)) {
            Evaluate(id, item);
        }
        if (id == kItemMainsFailed) {
            // The runtime left now counts, or no longer does.
            COvfDataGroup stored;
            GetData(stored);
            const int runtime = stored.GetIndex(kItemBatteryRuntime);
            if (runtime >= 0) {
                Evaluate(kItemBatteryRuntime, stored.GetAt(runtime));
            }
        }
    }
    m_handled.fetch_add(1);
}

void CMsgEngine::Evaluate(UINT param, const COvfData& value) {
    std::vector<int> onAtStart;
    const std::vector<CEventDetector::Begun> begun = m_detector.Evaluate(param, value, &onAtStart);
    // Warned by an earlier run: nobody hears of it again, but the service
    // must count it down, or the battery runs flat after a restart.
    for (int event : onAtStart) {
        COvfDataGroup on;
        on.Add(event, kItemCrisisOnAtStart);
        SendMsg(on, 0);
    }
    for (const CEventDetector::Begun& event : begun) {
        TellJournal(event);
        m_wording = Wording(event);
        if (m_settings.Snapshot().recordEvents == 1) {
            RecordEvent(event.eventId, event.desc);
        }
        // One decision per channel: its receivers all hear of it, or none.
        std::map<int, int> counts;  // wt_id -> onsets to say, 0: held back
        bool held = false;
        WarnEvent(event, [&](int warnType) {
            auto decided = counts.find(warnType);
            if (decided == counts.end()) {
                int count = 0;
                if (!m_rateLimit.Admit(event.eventId, warnType, NowMs(), &count)) {
                    count = 0;
                    held = true;
                }
                decided = counts.emplace(warnType, count).first;
            }
            return decided->second;
        });
        if (held) {
            WatchLine(kGwWarnModule, kWatchDetail,
                      "EventID=%d: warned within the interval, held back", event.eventId);
            if (m_pDueTimer) {
                m_pDueTimer->Wake();
            }
        }
        COvfDataGroup warned;
        warned.Add(event.eventId, kItemEventWarned);
        SendMsg(warned, 0);
    }
    // After the announcements: the file may take a moment to reach the disk.
    for (const CEventType& type : m_detector.EventTypes()) {
        if (type.param != static_cast<int>(param) ||
            !IsCrisisEvent(static_cast<UINT>(type.eventId))) {
            continue;
        }
        if (m_detector.Alarms().Flag(type.eventId) == 0) {
            m_warnedCrises.Set(type.eventId, false);
        }
    }
    for (const CEventDetector::Begun& event : begun) {
        if (IsCrisisEvent(static_cast<UINT>(event.eventId))) {
            m_warnedCrises.Set(event.eventId, true);
        }
    }
}

void CMsgEngine::WarnEvent(const CEventDetector::Begun& event,
                           const std::function<int(int)>& countOf) {
    std::shared_ptr<WarnFacts> facts;
    for (const CWarnDefinition& definition : m_definitions) {
        if (definition.eventId != event.eventId || definition.active != 1) {
            continue;
        }
        const int count = countOf(definition.warnType);
        if (count <= 0) {
            continue;
        }
        const CWarnDefinition shown = count > 1 ? WithRepeatNote(definition, count) : definition;
        if (!facts && (shown.warnType == kWarnTypeWebhook || shown.warnType == kWarnTypeCommand)) {
            facts = MakeFacts(event);
        }
        if (facts) {
            facts->message = shown.desc;
            facts->repeats = count;
        }
        Warn(shown, facts ? std::make_shared<const WarnFacts>(*facts) : nullptr);
    }
}

void CMsgEngine::TellJournal(const CEventDetector::Begun& event) {
    COvfDataGroup stored;
    GetData(stored);
    const std::string readings = EventReadings(stored);
    const bool clearing = IsClearingEvent(event.eventId);
    JournalDampedStory(JournalStoryKind::kEvent,
                       clearing                                          ? JournalPriority::kNotice
                       : IsCrisisEvent(static_cast<UINT>(event.eventId)) ? JournalPriority::kWarning
                                                                         : JournalPriority::kNotice,
                       kGwWarnModule, event.eventId, "%s: %s on %s%s%s",
                       clearing ? "event cleared" : "event began", LoggedValue(event.desc).c_str(),
                       LoggedValue(m_linkDescription).c_str(), readings.empty() ? "" : "; ",
                       readings.c_str());
}

void CMsgEngine::RecordEvent(int eventId, const std::string& desc) {
    std::string sql = CEventTable::InsertStatement(eventId, m_linkDescription,
                                                   LocalSystemTime(std::time(nullptr)), desc);
    if (!m_pDatabase) {
        GWWARN_MISSING("m_pOvDB");
        return;
    }
    // The oldest rows go as the newest come: RECORD affairmax bounds the table.
    m_pDatabase->SetRowLimit(m_settings.Snapshot().affairMax);
    m_pDatabase->Record(std::move(sql));
}

std::size_t CMsgEngine::PendingEventRows() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_pDatabase ? m_pDatabase->Pending() : 0;
}

std::shared_ptr<WarnFacts> CMsgEngine::MakeFacts(const CEventDetector::Begun& event) {
    COvfDataGroup stored;
    GetData(stored);
    auto facts = std::make_shared<WarnFacts>();
    facts->eventId = event.eventId;
    facts->eventName = event.desc;
    for (const CEventType& type : m_detector.EventTypes()) {
        if (type.eventId == event.eventId) {
            facts->level = type.level;
            break;
        }
    }
    facts->host = m_hostName;
    facts->ups = m_upsName;
    facts->time = std::time(nullptr);
    for (const ReadingItem& r : kReadings) {
        const int at = stored.GetIndex(r.item);
        if (at >= 0) {
            const COvfData& value = stored.GetAt(at);
            const double number = value.GetKind() == COvfData::kFloat
                                      ? static_cast<double>(value.Get_float())
                                      : static_cast<double>(value.Get_int());
            facts->readings.emplace_back(r.name, FixedText(number, r.decimals));
        }
    }
    facts->countdownEvent = StoredInt(stored, kItemCountdownOwner, -1);
    if (facts->countdownEvent > 0) {
        facts->countdownLeft = StoredInt(stored, kItemCountdownLeft, -1);
    }
    return facts;
}

WarnWording CMsgEngine::Wording(const CEventDetector::Begun& event) {
    COvfDataGroup stored;
    GetData(stored);
    WarnWording w;
    w.host = m_hostName;
    w.ups = m_upsName;
    w.link = m_linkDescription;
    const std::time_t now = std::time(nullptr);
    SetWarnTime(w, now);
    w.readings = EventReadings(stored);
    w.outcome = WarnOutcome(event.eventId, stored, now);
    return w;
}

void CMsgEngine::Warn(const CWarnDefinition& given, std::shared_ptr<const WarnFacts> facts) {
    // Where and when go around the receiver's texts (warnwording.h).
    const CWarnDefinition definition =
        Worded(given, m_wording, m_settings.Snapshot().smsRoute == 0);
    if (definition.warnType == kWarnTypePopup) {
        DeliverPopup(definition);
        return;
    }
    const WarnSettingsValues settings = m_settings.Snapshot();
    std::optional<CWarnRequest> request = CWarnRequest::FromDefinition(
        definition, settings.soundOption, settings.netOption, m_hostName, std::move(facts));
    if (!request) {
        WatchLine(kGwWarnModule, kWatchWarning, "EventID=%d: warning type %d names no channel",
                  definition.eventId, definition.warnType);
        return;
    }
    CWarnThreadProc* worker = Worker(definition.warnType);
    if (worker == nullptr && std::find(std::begin(kOnDemand), std::end(kOnDemand),
                                       definition.warnType) != std::end(kOnDemand)) {
        StartChannel(definition.warnType);
        worker = Worker(definition.warnType);
    }
    if (worker == nullptr) {
        RecordResult(ChannelCodeOf(definition.warnType), CWarnResultLog::kInvalidData,
                     request->From(), request->RecordText());
        std::string to;
        std::string what;
        DescribeWarnRequest(*request, &to, &what);
        if (!settings.ChannelOn(definition.warnType)) {
            TellWarnJournalSwitchedOff(definition.warnType, definition.eventId, to, what);
        } else {
            // Its set-up's failure was logged when the channel was started.
            TellWarnJournal(definition.warnType, definition.eventId, CWarnResultLog::kInvalidData,
                            to, what, "the channel could not be set up");
        }
        return;
    }
    worker->Queue(std::make_unique<CWarnRequest>(std::move(*request)));
}

void CMsgEngine::DeliverPopup(const CWarnDefinition& definition) {
    const std::string from = "User:" + definition.user + " ";
    if (!m_pPopup) {
        RecordResult(kChannelPopup, CWarnResultLog::kInvalidData, from, definition.desc);
        // The window channel has no set-up that can fail: it is off.
        TellWarnJournalSwitchedOff(kWarnTypePopup, definition.eventId, kPopupReceiver,
                                   definition.desc);
        return;
    }
    // Before version 6 the service's own window came to the front here; now
    // the session agent shows the row from the result group.
    const int level = std::atoi(definition.target.c_str());
    m_pPopup->AddTop(LevelName(level), CWarnResultLog::Now(), from, definition.desc, "");
    RecordResult(kChannelPopup, CWarnResultLog::kSent, from, definition.desc);
    TellWarnJournal(kWarnTypePopup, definition.eventId, CWarnResultLog::kSent, kPopupReceiver,
                    definition.desc);
}

void CMsgEngine::RecordResult(int channelCode, WORD result, const std::string& from,
                              const std::string& text) {
    m_recorder.Record(channelCode, result, from, text);
}

int CMsgEngine::SendVoiceGroup(const COvfDataGroup& group) {
    std::lock_guard<std::mutex> lock(m_voiceLock);
    if (!m_pVoiceEngine) {
        WatchLine(kGwWarnModule, kWatchError,
                  "voice channel engine missing: nothing sent to the announcer");
        return 0;
    }
    return m_pVoiceEngine->SendMsg(group, 0);
}

std::vector<std::string> CMsgEngine::AnnouncerCommand() const {
    std::vector<std::string> command{m_options.announcerProgram.empty()
                                         ? ProgramFile(kVoiceAnnouncerProgram)
                                         : m_options.announcerProgram};
    // The announcer joins the default voice channel unless told another.
    if (m_options.voiceChannel != kVoiceChannelName) {
        command.push_back("--channel");
        command.push_back(m_options.voiceChannel);
    }
    return command;
}

bool CMsgEngine::HasVoiceChannel() const {
    std::lock_guard<std::mutex> lock(m_voiceLock);
    return m_pVoiceEngine != nullptr;
}

std::string CMsgEngine::LinkDescription() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_linkDescription;
}

std::vector<CWarnDefinition> CMsgEngine::Definitions() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_definitions;
}

CAlarmStateList CMsgEngine::Alarms() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_detector.Alarms();
}

bool CMsgEngine::HasPopupWindow() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_pPopup != nullptr;
}

std::vector<WarnListRow> CMsgEngine::PopupRows() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_pPopup ? m_pPopup->Rows() : std::vector<WarnListRow>();
}

void CMsgEngine::ClearPopup() {
    std::lock_guard<std::mutex> lock(m_state);
    if (m_pPopup) {
        m_pPopup->Clear();
    }
}

bool CMsgEngine::HasWorker(int warnType) const {
    std::lock_guard<std::mutex> lock(m_state);
    return Worker(warnType) != nullptr;
}

std::size_t CMsgEngine::QueuedRequests(int warnType) const {
    std::lock_guard<std::mutex> lock(m_state);
    const CWarnThreadProc* worker = Worker(warnType);
    return worker != nullptr ? worker->QueuedCount() : 0;
}
