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
#include "gwcomm/gwcomm.h"
#include "gwwarn/gwwarn.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/localsystemtime.h"
#include "ovapi/platforminfo.h"
#include "ovapi/processlauncher.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";
const char* const kLogFrom = "From";
const char* const kEventNames = "select et_id,et_desc from t_event_type order by et_id";

// Window timers. 2 (the tray refresh) is the session agent's.
constexpr UINT kTimerHistory = 1;
constexpr UINT kTimerWatchdog = 3;
constexpr UINT kTimerHistoryPurge = 4;
constexpr UINT kTimerDatabaseRetry = 5;
constexpr int kHistoryPurgeCheckMs = 3600 * 1000;

// The crisis manager asks for the history timer's restart (270) from the
// engine's thread; the timer is restarted on the window's.
constexpr UINT kMsgHistoryRestart = 8024;

}  // namespace

CServiceDlg::CServiceDlg() : CServiceDlg(Options()) {}

CServiceDlg::CServiceDlg(Options options) : m_options(std::move(options)) {
    if (!m_options.createWarn) {
        std::string channel = m_options.channel;
        m_options.createWarn = [channel]() -> Part {
            GwWarnOptions warnOptions;
            warnOptions.channel = channel;
            auto warn = std::shared_ptr<CGwWarn>(new (std::nothrow) CGwWarn(warnOptions));
            if (warn) {
                warn->Initialize();
            }
            return warn;
        };
    }
    if (!m_options.createComm) {
        std::string channel = m_options.channel;
        m_options.createComm = [channel]() -> Part {
            GwCommOptions commOptions;
            commOptions.channel = channel;
            auto comm = std::shared_ptr<CGwComm>(new (std::nothrow) CGwComm(commOptions));
            if (comm) {
                comm->Initialize(0);
            }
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
        if (m_pScheduleRunner) {
            m_pScheduleRunner->Load();
        }
        return 0;
    });
    SetHandler(kMsgHistoryRestart, [this](WPARAM, LPARAM) -> LRESULT {
        RestartHistoryTimer();
        return 0;
    });
    SetTimerHandler([this](UINT id) { OnTimerTick(id); });
}

CServiceDlg::~CServiceDlg() {
    m_pCountdownHost.reset();
    m_comm.reset();
    m_warn.reset();
    InitWatch(kModule, kWatchError);
    Watch("***************************1************************\n\r");
    m_pScheduleRunner.reset();
    KillTimer(kTimerHistory);
    m_pHistory.reset();
    m_pDb.reset();
    InitWatch(kModule, kWatchError);
    Watch("***************************2************************\n\r");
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
    if (m_openedHook) {
        m_openedHook();
    }
    RunModal();
    return 0;
}

void CServiceDlg::ShowMessage(const char* text) {
    // A message box of a service without a display: the journal gets it,
    // at the level that is shown by default, as these leave the UPS
    // unwatched.
    InitWatch(kModule, kWatchError);
    Watch("%s", text);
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
    if (m_watchdogMs > 0) {
        SetTimer(kTimerWatchdog, m_watchdogMs);
    }

    AppendLog(TranslatedServiceText(kStrEnableSoftware));  // 3

    if (!JoinChannel()) {  // 4
        m_opened = Opened::kChannelFailed;
        return m_opened;
    }

    m_hadSettings = access(SettingsFilePath().c_str(), F_OK) == 0;  // 5

    return OpenFromDatabase();
}

CServiceDlg::Opened CServiceDlg::OpenFromDatabase() {
    if (!ConnectDatabase()) {  // 6
        ShowMessage("Open DataBase Fail!");
        m_pDb.reset();
        const int failures = m_databaseFailures++;
        const long long pause =
            std::min(static_cast<long long>(m_options.databaseRetryMs) << std::min(failures, 20),
                     static_cast<long long>(m_options.databaseRetryMaxMs));
        InitWatch(kModule, kWatchError);
        Watch(
            "the database is tried again in %lld s; until then no event is detected and no "
            "shutdown runs",
            (pause + 999) / 1000);
        SetTimer(kTimerDatabaseRetry, static_cast<int>(pause));
        m_opened = Opened::kDatabaseFailed;
        return m_opened;
    }
    if (m_databaseFailures > 0) {
        InitWatch(kModule, kWatchError);
        Watch("the database is there after %d failed tries: the opening goes on",
              m_databaseFailures.load());
    }
    const std::string settings = SettingsFilePath();
    const bool hadSettings = m_hadSettings;

    // 7: a missing file gets every default; a file written by hand (only
    // [PORTS], say) or by an older version gets the keys it lacks, which
    // would otherwise read as 0 and switch the shutdown off.
    if (CompleteSettings(settings) == 0) {
        InitWatch(kModule, kWatchError);
        Watch(
            "the settings file %s cannot be completed with its defaults: the defaults are "
            "published but not kept",
            settings.c_str());
    }
    if (!hadSettings) {
        auto guard = m_pDb->Lock();
        RestoreDefaultSounds(m_pDb->Db());
    }

    PublishSettings(*m_pCrisisManager, settings);  // 8
    COvfDataGroup stored;
    m_pCrisisManager->GetData(stored);
    int showCase = stored.GetIndex(kItemIsShowCase);
    m_isShowCase = showCase >= 0 && stored.GetAt(showCase).Get_int() != 0;

    // 10 before 9: the warning engine must not take these stand-ins for a
    // reading of the UPS, which would arm every warning again, so that a
    // restart during a mains failure warned everybody anew.
    PublishNormalStatus(*m_pCrisisManager);  // 10

    m_warn = m_options.createWarn();  // 9
    if (!m_warn) {
        InitWatch(kModule, kWatchWarning);
        Watch("CGwWarn instence construct fail!");
    }

    m_comm = m_options.createComm();  // 11
    if (!m_comm) {
        InitWatch(kModule, kWatchWarning);
        Watch("CGwComm instence construct fail!");
    }

    // 12: the runner loads the table at once.
    m_pScheduleRunner = std::make_unique<CScheduleRunner>(m_pDb.get(), m_options.clock);
    m_pScheduleRunner->SetSender(m_pCrisisManager.get());
    if (m_pScheduleRunner->CreateThread(0) == 0) {
        InitWatch(kModule, kWatchError);
        Watch("CScheduleRunner instence init fail!");
    }

    m_pHistory = std::make_unique<CHistoryRecorder>(m_pDb.get());  // 13
    RestartHistoryTimer();
    m_pHistory->PurgeIfDue(stored, std::time(nullptr));
    SetTimer(kTimerHistoryPurge, kHistoryPurgeCheckMs);

    if (m_isShowCase && !PlatformInfo::Current().IsVersion6OrLater()) {  // 14
        CProcessLauncher launcher;
        launcher.StartAsService({ProgramFile("appinfo")});
    }

    m_opened = Opened::kComplete;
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
    manager->SetHistoryTimerHook([this] { PostMessage(kMsgHistoryRestart, 0, 0); });
    if (m_options.prepareManager) {
        m_options.prepareManager(*manager);
    }
    if (manager->InitEngine(m_options.channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) == 0) {
        InitWatch(kModule, kWatchWarning);
        Watch("local message engine init fail!");
        m_pCountdownHost.reset();
        ShowMessage("local message engine init fail!");
        return false;
    }
    m_pCrisisManager = std::move(manager);
    return true;
}

bool CServiceDlg::ConnectDatabase() {
    m_pDb = std::make_unique<CServiceDatabase>();
    if (m_pDb->Connect() == 0) {
        InitWatch(kModule, kWatchWarning);
        Watch("connect database fail!");
        return false;
    }
    InitWatch(kModule, kWatchWarning);
    Watch("connect database success!");
    auto guard = m_pDb->Lock();
    COvDB& db = m_pDb->Db();
    if (db.Open(kEventNames) == 0) {
        InitWatch(kModule, kWatchWarning);
        Watch("SQL=%s-------------------------Fail!", kEventNames);
        return true;
    }
    bool more = db.MoveFirst() != 0;
    while (more && db.IsEof() == 0) {
        int id = db.GetIntValue("et_id");
        m_eventNames.Add(db.GetStringValue("et_desc"), static_cast<UINT>(id));
        more = db.MoveNext() != 0;
    }
    return true;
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
    if (m_opened != Opened::kDatabaseFailed || m_quitting) {
        return;
    }
    OpenFromDatabase();
}

void CServiceDlg::OnTimerTick(UINT id) {
    if (id == kTimerDatabaseRetry) {
        RetryDatabase();
        return;
    }
    if (id == kTimerWatchdog) {
        if (m_watchdogNotify) {
            m_watchdogNotify();
        }
        return;
    }
    if ((id != kTimerHistory && id != kTimerHistoryPurge) || !m_pHistory || !m_pCrisisManager) {
        return;
    }
    COvfDataGroup stored;
    m_pCrisisManager->GetData(stored);
    std::time_t now = std::time(nullptr);
    if (id == kTimerHistoryPurge) {
        m_pHistory->PurgeIfDue(stored, now);
        return;
    }
    m_pHistory->Tick(stored, LocalSystemTime(now));
}

void CServiceDlg::RunShutdown() {
    m_inSequence = true;
    if (m_keepAlive) {
        m_keepAlive(true);
    }
    m_pCrisisManager->Shutdown();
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
        InitWatch(kModule, kWatchProgress);
        Watch("countdown of %u s for event %ld starts", static_cast<unsigned>(wParam),
              static_cast<long>(lParam));
    } else if (msg == kMsgCountdownCancel) {
        InitWatch(kModule, kWatchProgress);
        Watch("countdown cancelled");
    }
    return COvMsgWindow::WindowProc(msg, wParam, lParam);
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
            InitWatch(kModule, kWatchError);
            Watch("quit asked for during the shutdown sequence: it follows the power-off request");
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
