// The service window.
#include "awservice/servicedlg.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <new>

#include "awservice/defaultsounds.h"
#include "awservice/servicemessages.h"
#include "awservice/servicestrings.h"
#include "awservice/settingspublisher.h"
#include "contracts/items.h"
#include "eventdb/eventtypetable.h"
#include "gwcomm/gwcomm.h"
#include "gwwarn/fallbackcatalogue.h"
#include "gwwarn/gwwarn.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/journal.h"
#include "ovapi/localsystemtime.h"
#include "ovapi/loggedvalue.h"
#include "ovapi/platforminfo.h"
#include "ovapi/processlauncher.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";
const char* const kLogFrom = "From";

// Window timers. 2 (the tray refresh) is the session agent's.
constexpr UINT kTimerHistory = 1;
constexpr UINT kTimerWatchdog = 3;
constexpr UINT kTimerHistoryPurge = 4;
constexpr UINT kTimerDatabaseRetry = 5;
constexpr UINT kTimerBeat = 6;
constexpr int kHistoryPurgeCheckMs = 3600 * 1000;

// The crisis manager asks for the history timer's restart (270) from the
// engine's thread; the timer is restarted on the window's.
constexpr UINT kMsgHistoryRestart = 8024;
// Work handed to the window's thread (the database thread's answers).
constexpr UINT kMsgRunQueued = 8025;
constexpr UINT kMsgReload = 8026;

// The event names of a catalogue: one text item per event, id = event.
COvfDataGroup NamesOf(const CWarnCatalogue& catalogue) {
    COvfDataGroup names;
    for (const CEventType& type : catalogue.eventTypes) {
        names.Add(type.desc.c_str(), static_cast<UINT>(type.eventId));
    }
    return names;
}

}  // namespace

CServiceDlg::CServiceDlg() : CServiceDlg(Options()) {}

// The real UPS module and warning engine, for the crisis manager's check of
// a 259 or 271 against the module's latest reading; held while in use so
// that the window cannot delete them meanwhile.
struct CServiceDlg::CrisisEvidence {
    std::mutex lock;
    CGwComm* comm = nullptr;
    CGwWarn* warn = nullptr;
};

CServiceDlg::CServiceDlg(Options options)
    : m_options(std::move(options)), m_evidence(std::make_shared<CrisisEvidence>()) {
    // The check needs both: a test's stand-ins for either leave it off.
    m_checkCrises = !m_options.createWarn && !m_options.createComm;
    std::shared_ptr<CrisisEvidence> evidence = m_evidence;
    if (!m_options.createWarn) {
        std::string channel = m_options.channel;
        m_options.createWarn = [channel, evidence]() -> Part {
            GwWarnOptions warnOptions;
            warnOptions.channel = channel;
            // The UPS module runs here: no other process's status counts.
            warnOptions.statusSender = static_cast<unsigned>(getpid());
            auto warn = std::shared_ptr<CGwWarn>(new (std::nothrow) CGwWarn(warnOptions));
            // Known before it starts: its first look may find a crisis on.
            auto know = [&](CGwWarn* engine) {
                std::lock_guard<std::mutex> guard(evidence->lock);
                evidence->warn = engine;
            };
            know(warn.get());
            if (warn && warn->Initialize() == 0) {
                WatchLine(kModule, kWatchError, "CGwWarn instence init fail!");
                know(nullptr);
                warn.reset();
            }
            return warn;
        };
    }
    if (!m_options.createComm) {
        std::string channel = m_options.channel;
        m_options.createComm = [channel, evidence]() -> Part {
            GwCommOptions commOptions;
            commOptions.channel = channel;
            auto comm = std::shared_ptr<CGwComm>(new (std::nothrow) CGwComm(commOptions));
            if (comm && comm->Initialize(0) == 0) {
                WatchLine(kModule, kWatchError, "CGwComm instence init fail!");
                comm.reset();
            }
            std::lock_guard<std::mutex> guard(evidence->lock);
            evidence->comm = comm.get();
            return comm;
        };
    }
    SetHandler(kMsgCommand, [this](WPARAM command, LPARAM) -> LRESULT {
        if (command == kCmdQuit) {
            Quit();
        }
        return 0;
    });
    SetHandler(kMsgScheduleReload, [this](WPARAM, LPARAM) -> LRESULT {
        // One reload waiting is enough: a busy database must not pile them up.
        if (m_pScheduleRunner && m_pDbWorker && !m_reloadQueued.exchange(true)) {
            m_pDbWorker->Post([this] {
                m_reloadQueued = false;
                m_pScheduleRunner->Load();
            });
        }
        return 0;
    });
    SetHandler(kMsgRunQueued, [this](WPARAM, LPARAM) -> LRESULT {
        RunQueued();
        return 0;
    });
    SetHandler(kMsgHistoryRestart, [this](WPARAM, LPARAM) -> LRESULT {
        RestartHistoryTimer();
        return 0;
    });
    SetHandler(kMsgReload, [this](WPARAM, LPARAM) -> LRESULT {
        Reload();
        return 0;
    });
    SetTimerHandler([this](UINT id) { OnTimerTick(id); });
}

CServiceDlg::~CServiceDlg() {
    m_tearingDown = true;
    {
        std::lock_guard<std::mutex> guard(m_evidence->lock);
        m_evidence->comm = nullptr;
        m_evidence->warn = nullptr;
    }
    // The publisher first: it says "offline" while the rest still runs.
    m_publish.reset();
    m_pCountdownHost.reset();
    m_comm.reset();
    m_warn.reset();
    WatchLine(kModule, kWatchError | kWatchInternal,
              "***************************1************************\n\r");
    // Its jobs use the runner, the history and the database.
    if (m_pDbWorker) {
        m_pDbWorker->Stop();
    }
    m_pScheduleRunner.reset();
    KillTimer(kTimerHistory);
    m_pHistory.reset();
    m_pRuntimeLearner.reset();
    m_pDbWorker.reset();
    m_pDb.reset();
    WatchLine(kModule, kWatchError | kWatchInternal,
              "***************************2************************\n\r");
    KillTimer(kTimerBeat);
    m_pBeat.reset();
    m_pCrisisManager.reset();
    KillTimer(kTimerWatchdog);
    KillTimer(kTimerHistoryPurge);
    KillTimer(kTimerDatabaseRetry);
}

void CServiceDlg::SetWatchdog(int intervalMs, std::function<void()> notify,
                              std::function<void(bool)> keepAlive) {
    m_watchdogMs = intervalMs;
    m_watchdogNotify = std::move(notify);
    m_keepAlive = std::move(keepAlive);
}

int CServiceDlg::DoModal() {
    Open();
    RunModal();
    return 0;
}

void CServiceDlg::ShowMessage(const char* text) {
    // A message box of a service without a display: the journal gets it,
    // at the level that is shown by default, as these leave the UPS
    // unwatched.
    WatchLine(kModule, kWatchError, "%s", text);
}

void CServiceDlg::AppendLog(const char* text) {
    if (CWarnResultLog().Append(CWarnResultLog::kSent, kLogFrom, text, "") == 0) {
        ShowMessage(TranslatedServiceText(kStrOpenLogError));
    }
}

CServiceDlg::Opened CServiceDlg::Open() {
    // Steps 1 and 2 (the system menu, the tray icon with its tool tip) and
    // 15 (the tray refresh) belong to the session agent, which has the
    // desktop; the service has none.
    AppendLog(TranslatedServiceText(kStrEnableSoftware));  // 3

    if (!JoinChannel()) {  // 4
        m_opened = Opened::kChannelFailed;
        ReportHealth();
        return m_opened;
    }

    const std::string settings = SettingsFilePath();
    m_hadSettings = access(settings.c_str(), F_OK) == 0;  // 5

    // 7: a missing file gets every default; a file written by hand (only
    // [PORTS], say) or by an older version gets the keys it lacks, which
    // would otherwise read as 0 and switch the shutdown off.
    if (CompleteSettings(settings) == 0) {
        WatchLine(kModule, kWatchError,
                  "the settings file %s cannot be completed with its defaults: the defaults are "
                  "published but not kept",
                  settings.c_str());
    }
    // Until the database answers, the countdown names events as the
    // warning engine knows them.
    m_eventNames = NamesOf(FallbackCatalogue(false));

    PublishSettings(*m_pCrisisManager, settings);  // 8
    COvfDataGroup stored;
    m_pCrisisManager->GetData(stored);
    int showCase = stored.GetIndex(kItemIsShowCase);
    m_isShowCase = showCase >= 0 && stored.GetAt(showCase).Get_int() != 0;

    // 10 before 9: the warning engine must not take these stand-ins for a
    // reading of the UPS, which would arm every warning again, so that a
    // restart during a mains failure warned everybody anew.
    PublishNormalStatus(*m_pCrisisManager);  // 10

    m_comm = m_options.createComm();  // 11
    if (!m_comm) {
        WatchLine(kModule, kWatchWarning | kWatchInternal, "CGwComm instence construct fail!");
        JournalStory(JournalPriority::kError, kModule, kNoJournalEvent,
                     "the UPS module could not be started: the UPS is not watched");
    }

    m_warn = m_options.createWarn();  // 9
    if (!m_warn) {
        WatchLine(kModule, kWatchWarning | kWatchInternal, "CGwWarn instence construct fail!");
        JournalStory(JournalPriority::kError, kModule, kNoJournalEvent,
                     "the warning engine could not be started: nobody will be warned");
    }
    if (m_options.createPublish) {
        m_publish = m_options.createPublish();
    }

    m_pDb = std::make_unique<CServiceDatabase>();
    m_pDbWorker = std::make_unique<CServiceDbWorker>();
    m_pDbWorker->Start();

    // 12: the runner loads the table at once (empty until the database is
    // there, step 6).
    m_pScheduleRunner = std::make_unique<CScheduleRunner>(m_pDb.get(), m_options.clock);
    m_pScheduleRunner->SetSender(m_pCrisisManager.get());
    if (m_pScheduleRunner->CreateThread(0) == 0) {
        WatchLine(kModule, kWatchError | kWatchInternal, "CScheduleRunner instence init fail!");
        JournalStory(JournalPriority::kError, kModule, kNoJournalEvent,
                     "the planned self-tests and turn-offs cannot run: their thread did not start");
    }

    m_pHistory = std::make_unique<CHistoryRecorder>(m_pDb.get());  // 13
    RestartHistoryTimer();
    SetTimer(kTimerHistoryPurge, kHistoryPurgeCheckMs);
    // The battery model for a UPS that reports no runtime, learnt with the
    // purge check: once the database is there, and hourly again, as the last
    // discharge may have ended meanwhile.
    m_pRuntimeLearner = std::make_unique<CRuntimeLearner>(m_pDb.get());

    if (m_isShowCase && !PlatformInfo::Current().IsVersion6OrLater()) {  // 14
        CProcessLauncher launcher;
        launcher.StartAsService({ProgramFile("appinfo")});
    }

    m_opened = Opened::kComplete;
    ConnectDatabase();  // 6
    ReportHealth();
    return m_opened;
}

bool CServiceDlg::JoinChannel() {
    std::unique_ptr<CCrisisManager> manager(new (std::nothrow) CCrisisManager(this));
    if (!manager) {
        ShowMessage("COvLMsg instence construct fail!");
        return false;
    }
    // The countdown's messages may come as soon as the member has joined.
    m_pCountdownHost = std::make_unique<CCountdownHost>(
        *this, m_eventNames, [this] { RunShutdown(); }, m_options.countdownTickMs);
    m_pCountdownHost->SetReport([this](int secondsLeft) {
        if (m_pCrisisManager) {
            COvfDataGroup left;
            left.Add(secondsLeft, kItemCountdownLeft);
            m_pCrisisManager->SendMsg(left, 0);
        }
    });
    manager->SetHistoryTimerHook([this] { PostMessage(kMsgHistoryRestart, 0, 0); });
    if (m_checkCrises) {
        std::shared_ptr<CrisisEvidence> evidence = m_evidence;
        manager->SetCrisisCheck([evidence](UINT event) -> std::optional<bool> {
            std::lock_guard<std::mutex> guard(evidence->lock);
            // Not both there yet: the module's reading decides later.
            if (evidence->comm == nullptr || evidence->warn == nullptr) {
                return std::nullopt;
            }
            return evidence->warn->ConditionHolds(event, evidence->comm->LatestStatus());
        });
    }
    if (m_options.prepareManager) {
        m_options.prepareManager(*manager);
    }
    if (manager->InitEngine(m_options.channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) == 0) {
        WatchLine(kModule, kWatchWarning, "local message engine init fail!");
        m_pCountdownHost.reset();
        ShowMessage("local message engine init fail!");
        return false;
    }
    m_pCrisisManager = std::move(manager);
    m_pBeat = std::make_unique<CServiceBeat>(
        [manager = m_pCrisisManager.get()](const COvfDataGroup& beat) {
            manager->SendMsg(beat, 0);
        });
    return true;
}

void CServiceDlg::ConnectDatabase() {
    const bool restoreSounds = !m_hadSettings;
    m_pDbWorker->Post([this, restoreSounds] {
        if (m_pDb->Connect() == 0) {
            WatchLine(kModule, kWatchWarning, "connect database fail!");
            RunOnWindow([this] { DatabaseTried(false, nullptr); });
            return;
        }
        WatchLine(kModule, kWatchWarning, "connect database success!");
        auto names = std::make_shared<COvfDataGroup>();
        {
            auto guard = m_pDb->Lock();
            COvDB& db = m_pDb->Db();
            std::vector<EventTypeName> read;
            if (!CEventTypeTable(db).Names(&read)) {
                WatchLine(kModule, kWatchWarning, "SQL=%s-------------------------Fail!",
                          CEventTypeTable::NamesStatement());
                names.reset();
            } else {
                for (const EventTypeName& name : read) {
                    names->Add(name.desc.c_str(), static_cast<UINT>(name.eventId));
                }
            }
            if (restoreSounds) {
                RestoreDefaultSounds(db);
            }
        }
        m_pScheduleRunner->Load();
        RunOnWindow([this, names] { DatabaseTried(true, names.get()); });
    });
}

void CServiceDlg::DatabaseTried(bool connected, const COvfDataGroup* names) {
    m_databaseState = connected ? 1 : -1;
    ReportHealth();
    if (!connected) {
        const int failures = m_databaseFailures++;
        if (failures == 0) {
            ShowMessage("Open DataBase Fail!");
        }
        const long long pause =
            std::min(static_cast<long long>(m_options.databaseRetryMs) << std::min(failures, 20),
                     static_cast<long long>(m_options.databaseRetryMaxMs));
        WatchLine(
            kModule, kWatchError,
            "the database is tried again in %lld s; until then the UPS is watched and events are "
            "warned and counted down, but not recorded",
            (pause + 999) / 1000);
        SetTimer(kTimerDatabaseRetry, static_cast<int>(pause));
        return;
    }
    if (m_databaseFailures > 0) {
        WatchLine(kModule, kWatchError, "the database is there after %d failed tries",
                  m_databaseFailures.load());
    }
    if (names != nullptr) {
        m_eventNames = *names;
    }
    m_databaseReady = true;
    OnTimerTick(kTimerHistoryPurge);
}

void CServiceDlg::RunOnWindow(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_queue.push_back(std::move(job));
    }
    PostMessage(kMsgRunQueued, 0, 0);
}

void CServiceDlg::RunQueued() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (m_queue.empty() || m_tearingDown) {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job();
    }
}

void CServiceDlg::RestartHistoryTimer() {
    KillTimer(kTimerHistory);
    m_historyMs = 0;
    if (!m_pCrisisManager) {
        return;
    }
    COvfDataGroup stored;
    m_pCrisisManager->GetData(stored);
    m_historyMs = CHistoryRecorder::TimerIntervalMs(stored);
    if (m_historyMs > 0) {
        SetTimer(kTimerHistory, m_historyMs);
    }
}

void CServiceDlg::RetryDatabase() {
    KillTimer(kTimerDatabaseRetry);
    if (m_databaseReady || m_quitting || !m_pDbWorker) {
        return;
    }
    ConnectDatabase();
}

void CServiceDlg::OnTimerTick(UINT id) {
    if (id == kTimerDatabaseRetry) {
        RetryDatabase();
        return;
    }
    if (id == kTimerBeat) {
        // Beats as the watchdog is pinged: only while the UPS is watched.
        if (m_health.monitoring && m_pBeat) {
            m_pBeat->BeatUnlessRead(m_pCrisisManager ? m_pCrisisManager->LastReadingMs() : -1);
        }
        return;
    }
    if (id == kTimerWatchdog) {
        // Also where a changed link shows in the status.
        ReportHealth();
        if (m_health.monitoring && m_watchdogNotify) {
            m_watchdogNotify();
        }
        return;
    }
    if ((id != kTimerHistory && id != kTimerHistoryPurge) || !m_pHistory || !m_pCrisisManager ||
        !m_pDbWorker) {
        return;
    }
    COvfDataGroup stored;
    m_pCrisisManager->GetData(stored);
    std::time_t now = std::time(nullptr);
    // The recorder is the database thread's alone.
    if (id == kTimerHistoryPurge) {
        m_pDbWorker->Post([this, stored, now] {
            m_pHistory->PurgeIfDue(stored, now);
            m_pRuntimeLearner->Publish(*m_pCrisisManager, now);
        });
        return;
    }
    m_pDbWorker->Post([this, stored, now] { m_pHistory->Tick(stored, LocalSystemTime(now)); });
}

void CServiceDlg::ReportHealth() {
    ServiceHealthFacts facts;
    facts.channelJoined = m_pCrisisManager != nullptr;
    facts.channel = m_options.channel;
    facts.commRunning = m_comm != nullptr;
    facts.warnRunning = m_warn != nullptr;
    facts.database = m_databaseState;
    COvfDataGroup stored;
    if (m_pCrisisManager) {
        m_pCrisisManager->GetData(stored);
    }
    const ServiceHealth health = HealthOf(facts, stored);
    if (m_healthReported && health == m_health) {
        return;
    }
    const bool wasMonitoring = m_healthReported && m_health.monitoring;
    m_health = health;
    m_healthReported = true;
    if (health.monitoring) {
        WatchLine(kModule, kWatchProgress, "status: %s", health.status.c_str());
    } else {
        WatchLine(
            kModule, kWatchError,
            "status: %s; the service is not ready and sends no watchdog pings, so that systemd "
            "restarts it",
            health.status.c_str());
    }
    if (health.monitoring && !wasMonitoring && m_watchdogMs > 0) {
        SetTimer(kTimerWatchdog, m_watchdogMs);
    }
    if (health.monitoring && !wasMonitoring && m_pBeat) {
        SetTimer(kTimerBeat, CServiceBeat::kIntervalMs);
        m_pBeat->Beat();
    }
    if (m_healthHook) {
        m_healthHook(health);
    }
}

void CServiceDlg::RunShutdown() {
    m_inSequence = true;
    if (m_keepAlive) {
        m_keepAlive(true);
    }
    if (m_pBeat) {
        m_pBeat->KeepBeating(true);
    }
    m_pCrisisManager->Shutdown();
    if (m_pBeat) {
        m_pBeat->KeepBeating(false);
    }
    if (m_keepAlive) {
        m_keepAlive(false);
    }
    m_inSequence = false;
    if (m_quitDeferred) {
        m_quitDeferred = false;
        Quit();
    }
}

LRESULT CServiceDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMsgCountdownStart) {
        WatchLine(kModule, kWatchProgress, "countdown of %u s for event %ld starts",
                  static_cast<unsigned>(wParam), static_cast<long>(lParam));
    } else if (msg == kMsgCountdownCancel) {
        WatchLine(kModule, kWatchProgress, "countdown cancelled");
    }
    return COvMsgWindow::WindowProc(msg, wParam, lParam);
}

void CServiceDlg::PostReload() {
    PostMessage(kMsgReload, 0, 0);
}

void CServiceDlg::Reload() {
    if (!m_pCrisisManager) {
        return;
    }
    const std::string settings = SettingsFilePath();
    // As at the start: every setting from the file, on the channel.
    if (PublishSettings(*m_pCrisisManager, settings) == 0) {
        JournalStory(JournalPriority::kError, kModule, kNoJournalEvent,
                     "reload: the settings of %s could not be published; the service goes on "
                     "with those it had",
                     LoggedValue(settings).c_str());
        return;
    }
    // The closing items tell the other modules to take them up as when a
    // dialog saved them: the UPS module reopens its link (and its server),
    // the warning engine restarts its channels and reads its warning rows
    // again. The service does not hear its own group, so nothing is
    // written back.
    COvfDataGroup apply;
    for (UINT command : {kItemCmdBaseSettings, kItemCmdNetMsgSettings, kItemCmdPopupSettings,
                         kItemCmdSoundSettings, kItemCmdPagerSettings, kItemCmdSmsSettings,
                         kItemCmdEmailSettings, kItemCmdVoiceSettings}) {
        apply.Add(1, command);
    }
    apply.Add(1, kItemPolarityChanged);
    apply.Add(1, kItemSoundReload);
    m_pCrisisManager->SendMsg(apply, 0);
    RestartHistoryTimer();
    PostMessage(kMsgScheduleReload, 0, 0);
    JournalStory(JournalPriority::kNotice, kModule, kNoJournalEvent,
                 "reload: settings read again from %s; the UPS link reopened, the warning "
                 "channels, warning rows and planned tasks read again",
                 LoggedValue(settings).c_str());
}

void CServiceDlg::PostQuit() {
    PostMessage(kMsgCommand, kCmdQuit, 0);
}

void CServiceDlg::Quit() {
    if (m_inSequence) {
        // The sequence dispatches this thread's messages while the closer
        // runs; tearing down now would leave the machine on with its UPS
        // told to turn off.
        if (!m_quitDeferred) {
            m_quitDeferred = true;
            WatchLine(
                kModule, kWatchError,
                "quit asked for during the shutdown sequence: it follows the power-off request");
            if (m_deferredHook) {
                m_deferredHook();
            }
        }
        return;
    }
    if (m_quitting) {
        return;
    }
    m_quitting = true;
    if (m_quitHook) {
        m_quitHook();
    }
    if (m_pCrisisManager) {
        // No countdown runs once the service is gone: an agent still showing
        // one ends it (and says why), and one that starts later finds none.
        COvfDataGroup quit;
        quit.Add(-1, kItemCountdownOwner);
        quit.Add(1, kItemCmdQuit);
        m_pCrisisManager->SendMsg(quit, 0);
    }
    AppendLog(TranslatedServiceText(kStrLogOutSoftware));
    EndModal(0);
}
