// The session agent's window.
#include "awsevui/agentdlg.h"

#include <sys/stat.h>

#include <new>

#include "awsevui/agentcommands.h"
#include "awsevui/agentstrings.h"
#include "awsevui/channeladvice.h"
#include "awsevui/desktopnotifier.h"
#include "awsevui/netmessagelistener.h"
#include "contracts/events.h"
#include "crisis/crisisconditions.h"
#include "eventdb/eventtypetable.h"
#include "gwwarn/gwwarnstrings.h"
#include "gwwarn/warnchannel.h"
#include "ovapi/processlauncher.h"
#include "ovapi/processpath.h"
#include "ovapi/runmarker.h"
#include "ovapi/settingstable.h"
#include "ovapi/watch.h"
#include "ovdb/dbsettings.h"
#include "ovdb/ovdb.h"
#include "ovtranslate/translate.h"

namespace {

const char* const kModule = "AwSevUI";

constexpr UINT kMsgCountdownStart = 5024;
constexpr UINT kMsgCountdownCancel = 6024;
constexpr UINT kMsgRunQueued = 9024;
constexpr UINT kTimerTray = 2;
constexpr UINT kTimerService = 3;
constexpr int kTrayRefreshMs = 2000;
// The pop-up list keeps this many lines; a flood of network messages must
// not grow it without end.
constexpr int kPopupMostRows = 1000;

std::string PowerAttemptText(const PowerAttempt& a) {
    const bool hibernate = a.action == PowerAction::kHibernate;
    if (a.accepted) {
        return TranslatedAgentText(hibernate ? kStrAgentHibernateAccepted
                                             : kStrAgentPowerOffAccepted);
    }
    if (a.nextTrySeconds > 0) {
        return FormatAgentText(hibernate ? kStrAgentHibernateRefused : kStrAgentPowerOffRefused,
                               {std::to_string(a.attempt), std::to_string(a.nextTrySeconds)});
    }
    return FormatAgentText(hibernate ? kStrAgentHibernateGaveUp : kStrAgentPowerOffGaveUp,
                           {std::to_string(a.attempt)});
}

}  // namespace

CAgentDlg::CAgentDlg(IAgentView& view) : CAgentDlg(view, Options()) {}

CAgentDlg::CAgentDlg(IAgentView& view, Options options)
    : m_view(view), m_options(std::move(options)) {
    CCountdownDriver::Listener listener;
    listener.opened = [this](const CCountdown& countdown) {
        m_view.CountdownOpened(countdown);
        m_power.SetCountdownLeft(countdown.Seconds());
        UpdateTray();
        if (m_pNotifier) {
            const bool critical = FindCrisisByEvent(countdown.Event()) != nullptr;
            m_pNotifier->NotifyCountdown(
                QString::fromUtf8(TranslatedAgentText(kStrAgentNotifyCountdown)),
                QString::fromStdString(
                    CCountdown::FormatLine(countdown.EventName(), countdown.Seconds())),
                critical, QString::fromUtf8(TranslatedAgentText(kStrAgentDoNotShutdown)));
        }
    };
    listener.ticked = [this](const CCountdown::TickResult& tick) {
        m_view.CountdownTicked(tick);
        if (tick.ticked && m_power.SetCountdownLeft(tick.secondsLeft)) {
            UpdateTray();
        }
    };
    listener.hidden = [this] { m_view.CountdownHidden(); };
    listener.unhidden = [this] { m_view.CountdownUnhidden(); };
    listener.closed = [this] {
        m_view.CountdownClosed();
        m_power.SetCountdownLeft(std::nullopt);
        UpdateTray();
        if (m_pNotifier) {
            m_pNotifier->CloseCountdown();
        }
    };
    // When the countdown runs out the window only closes: the service shuts
    // the computer down.
    m_pCountdown = std::make_unique<CCountdownDriver>(
        m_eventNames, std::move(listener),
        CCountdownDriver::Timing{.tickMs = m_options.countdownTickMs});
    SetHandler(kMsgCountdownStart, [this](WPARAM seconds, LPARAM event) {
        m_pCountdown->Start(static_cast<int>(seconds), static_cast<UINT>(event));
        return 0;
    });
    SetHandler(kMsgCountdownCancel, [this](WPARAM, LPARAM) {
        m_pCountdown->Cancel();
        return 0;
    });
    SetHandler(kMsgRunQueued, [this](WPARAM, LPARAM) {
        RunQueued();
        return 0;
    });
    SetTimerHandler([this](UINT id) {
        if (id == kTimerTray) {
            m_view.ShowTrayIcon();
        } else if (id == kTimerService) {
            CheckService();
        }
    });
    if (!m_options.serviceRuns) {
        m_options.serviceRuns = [] { return CRunMarker::Exists(kServiceMarker); };
    }
}

CAgentDlg::~CAgentDlg() {
    KillTimer(kTimerTray);
    KillTimer(kTimerService);
    m_pNetListener.reset();
    m_pNotifier.reset();
    m_pCountdown->Cancel();
    m_pCrisisManager.reset();
    std::lock_guard<std::mutex> guard(m_dbLock);
    m_pDb.reset();
}

int CAgentDlg::DoModal() {
    Open();
    RunModal();
    return 0;
}

CAgentDlg::Opened CAgentDlg::Open() {
    m_settings = AgentSettings::Read(SettingsFilePath());

    m_trayShown = m_view.CreateTray(m_settings.version);  // 1
    if (!m_trayShown) {
        WatchLine(
            kModule, kWatchWarning,
            "this desktop has no system tray: the agent runs without its icon; its menu is in "
            "its windows, and the icon is added once a tray appears");
    }
    if (m_options.notifications) {
        m_pNotifier = std::make_unique<CDesktopNotifier>();
        m_pNotifier->SetRefuseHandler([this] { RefuseShutdown(); });
    }

    ConnectDatabase();  // 2

    if (!JoinChannel()) {  // 3
        m_opened = Opened::kChannelFailed;
    }

    if (m_settings.isShowCase) {  // 4
        StartProgram(kShowCaseProgram);
    }

    SetTimer(kTimerTray, kTrayRefreshMs);  // 5
    CheckService();
    SetTimer(kTimerService, static_cast<UINT>(m_options.serviceCheckMs));
    m_pNetListener = std::make_unique<CNetMessageListener>(
        [this](const PopupLine& line) { AddPopupLine(line, true); });
    m_pNetListener->Listen(static_cast<quint16>(m_settings.netMsgPort),
                           m_options.netMessageAddress);
    if (m_opened == Opened::kNotYet) {
        m_opened = Opened::kComplete;
    }
    return m_opened;
}

void CAgentDlg::ConnectDatabase() {
    std::lock_guard<std::mutex> guard(m_dbLock);
    m_pDb = std::make_unique<COvDB>();
    if (ConnectConfigured(*m_pDb) == 0) {
        m_pDb.reset();
        WatchLine(
            kModule, kWatchWarning,
            "Open DataBase Fail!: the countdown still shows, without event names and warnings");
        m_view.ShowMessage(TranslatedAgentText(kStrAgentDatabaseFail));
        return;
    }
    m_databaseOpen = true;
    std::vector<EventTypeName> names;
    if (!CEventTypeTable(*m_pDb).Names(&names)) {
        WatchLine(kModule, kWatchWarning, "SQL=%s-------------------------Fail!",
                  CEventTypeTable::NamesStatement());
        return;
    }
    for (const EventTypeName& name : names) {
        m_eventNames.Add(GetTranslateText(name.desc.c_str()), static_cast<UINT>(name.eventId));
    }
}

bool CAgentDlg::JoinChannel() {
    std::unique_ptr<CAgentCrisisManager> manager(
        new (std::nothrow) CAgentCrisisManager(*this, m_pDb.get(), &m_dbLock, m_settings));
    if (!manager) {
        WatchLine(kModule, kWatchError, "COvLMsg instence construct fail!");
        m_view.ShowMessage("COvLMsg instence construct fail!");
        return false;
    }
    if (m_options.timeOfDay) {
        manager->SetTimeOfDay(m_options.timeOfDay);
    }
    manager->Start();
    if (manager->InitEngine(m_options.channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) == 0) {
        const std::string message = ChannelFailureMessage(CurrentChannelAccess());
        WatchLine(kModule, kWatchError, "local message engine init fail!: %s", message.c_str());
        m_view.ShowMessage(message);
        return false;
    }
    manager->Replay();
    m_pCrisisManager = std::move(manager);
    return true;
}

void CAgentDlg::Queue(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_queue.push_back(std::move(work));
    }
    PostMessage(kMsgRunQueued, 0, 0);
}

void CAgentDlg::RunQueued() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (m_queue.empty()) {
                return;
            }
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
    }
}

void CAgentDlg::CountdownStart(int seconds, UINT event) {
    PostMessage(kMsgCountdownStart, static_cast<WPARAM>(seconds), static_cast<LPARAM>(event));
}

void CAgentDlg::CountdownCancel() {
    PostMessage(kMsgCountdownCancel, 0, 0);
}

void CAgentDlg::PopupSwitch(bool on) {
    Queue([this, on] {
        if (on == m_popupExists) {
            return;
        }
        m_popupExists = on;
        if (!on) {
            m_popup.Clear();
        }
        m_view.PopupCreated(on);
    });
}

void CAgentDlg::ShowPopupLine(const PopupLine& line) {
    Queue([this, line] { AddPopupLine(line, false); });
}

void CAgentDlg::AddPopupLine(const PopupLine& line, bool createWindow, bool notify) {
    if (!m_popupExists) {
        if (!createWindow) {
            return;
        }
        m_popupExists = true;
        m_view.PopupCreated(true);
    }
    m_popup.AddTop(LevelName(line.level), CWarnResultLog::Now(), line.from, line.text, "");
    if (m_popup.RowCount() > kPopupMostRows) {
        std::vector<WarnListRow> rows = m_popup.Rows();
        rows.resize(kPopupMostRows);
        m_popup.SetRows(std::move(rows));
    }
    m_view.PopupShown();
    if (notify && m_pNotifier) {
        QString summary =
            line.event == 0 && line.level == 0 && !line.from.empty()
                ? QString::fromStdString(FormatAgentText(kStrAgentNotifyNetMessage, {line.from}))
                : QString::fromUtf8(TranslatedAgentText(kStrAgentNotifyWarning));
        m_pNotifier->Notify(summary, QString::fromStdString(line.text), line.crisis, line.event);
    }
}

void CAgentDlg::WarnResult(const WarnResultLine& line) {
    Queue([this, line] {
        if (!m_logOpen) {
            return;
        }
        m_log.AddResult(line.level, CWarnResultLog::Now(), line.from, line.text,
                        ResultStatus(line.channel, line.result));
        m_view.WarningLogRowsChanged();
    });
}

void CAgentDlg::PowerItem(const COvfData& item) {
    Queue([this, item] {
        if (m_power.Take(item)) {
            UpdateTray();
        }
    });
}

void CAgentDlg::EventBegun(UINT event) {
    Queue([this, event] {
        // What was told of a condition goes when it clears (1073-1083 clear
        // 1057-1067).
        if (m_pNotifier && event >= ClearingEventOf(kEventBatteryLow) &&
            event <= ClearingEventOf(kEventCapacityLow)) {
            m_pNotifier->Withdraw(event - kClearingEventOffset);
        }
    });
}

void CAgentDlg::UpdateTray() {
    m_view.ShowTrayPower(m_power);
}

void CAgentDlg::CheckService() {
    const bool runs = m_options.serviceRuns();
    const bool died = m_serviceSeen && !runs && m_power.ServiceRunning();
    m_serviceSeen = m_serviceSeen || runs;
    if (!m_power.SetServiceRunning(runs)) {
        const bool answered = m_power.ServiceAnswers();
        bool changed = false;
        if (m_pCrisisManager) {
            changed = m_power.TakeBeat(m_pCrisisManager->ServiceBeat(),
                                       m_pCrisisManager->ReadingsHeard());
        }
        changed = m_power.CheckServiceAnswers() || changed;
        if (answered != m_power.ServiceAnswers()) {
            WatchLine(kModule, answered ? kWatchWarning : kWatchProgress,
                      answered ? "the monitoring service does not answer: its marker is held, "
                                 "but it has stopped beating"
                               : "the monitoring service answers again");
        }
        if (changed) {
            UpdateTray();
        }
        return;
    }
    WatchLine(kModule, runs ? kWatchProgress : kWatchWarning,
              runs ? "the monitoring service runs" : "the monitoring service is not running");
    UpdateTray();
    if (!died) {
        return;
    }
    // Nothing counts down any more: no shutdown comes, and the window must
    // not say that one does.
    if (m_pCrisisManager) {
        m_pCrisisManager->ForgetCountdown();
    }
    EndCountdownOfStoppedService();
}

void CAgentDlg::ShowAbout() {
    Queue([this] { m_view.ShowAbout(); });
}

void CAgentDlg::PowerAttemptReported(const PowerAttempt& attempt) {
    Queue([this, attempt] {
        PopupLine line;
        line.level = attempt.accepted ? 0 : 2;
        line.from = TranslatedAgentText(kStrAgentPowerFrom);
        line.text = PowerAttemptText(attempt);
        line.crisis = true;
        WatchLine(kModule, kWatchProgress, "%s", line.text.c_str());
        // Shown whatever the pop-up switch says: it concerns this computer.
        if (m_pNotifier) {
            m_pNotifier->Notify(QString::fromUtf8(TranslatedAgentText(kStrAgentNotifyPower)),
                                QString::fromStdString(line.text), true);
        }
        AddPopupLine(line, true, false);
    });
}

void CAgentDlg::ServiceStopped() {
    Queue([this] { EndCountdownOfStoppedService(); });
}

void CAgentDlg::EndCountdownOfStoppedService() {
    // A countdown that ran out already: the sequence is under way.
    if (m_pCountdown->Current() == nullptr) {
        return;
    }
    m_pCountdown->Cancel();
    PopupLine line;
    line.level = 1;
    line.from = TranslatedAgentText(kStrAgentPowerFrom);
    line.text = TranslatedAgentText(kStrAgentServiceStopped);
    line.crisis = true;
    WatchLine(kModule, kWatchWarning, "%s", line.text.c_str());
    if (m_pNotifier) {
        m_pNotifier->Notify(QString::fromUtf8(TranslatedAgentText(kStrAgentNotifyPower)),
                            QString::fromStdString(line.text), true);
    }
    AddPopupLine(line, true, false);
}

void CAgentDlg::OnCommand(UINT command) {
    switch (command) {
        case kCmdStartMonitor:
            StartProgram(kConsoleProgram);
            break;
        case kCmdEventsDisplay:
            ShowWarningLog();
            break;
        case kCmdHelp:
            OpenHelp();
            break;
        case kCmdAbout:
            m_view.ShowAbout();
            break;
        case kCmdShowCountdown:
            m_pCountdown->Unhide();
            break;
        case kCmdQuitAgent:
            Quit();
            break;
        default:
            break;
    }
}

void CAgentDlg::ShowWarningLog() {
    const CWarnLogFile::Status status = m_log.Load();
    m_logOpen = true;
    m_view.WarningLogShown();
    if (status == CWarnLogFile::Status::kOpenFailed) {
        m_view.ShowMessage(TranslatedWarnText(kStrOpenLogError));
    }
}

void CAgentDlg::CloseWarningLog() {
    m_logOpen = false;
}

void CAgentDlg::ClearWarningLog() {
    if (!m_view.Confirm(TranslatedWarnText(kStrConfirmClearLog))) {
        return;
    }
    if (!m_log.Clear()) {
        m_view.ShowMessage(TranslatedWarnText(kStrOpenLogError));
        return;
    }
    m_view.WarningLogRowsChanged();
}

void CAgentDlg::ClearPopup() {
    m_popup.Clear();
    m_view.PopupShown();
}

void CAgentDlg::RefuseShutdown() {
    if (m_pCountdown->Current() == nullptr) {
        return;
    }
    m_pCountdown->Refuse();
    if (m_pCrisisManager) {
        if (m_pCrisisManager->SendRefusal() == 0) {
            WatchLine(kModule, kWatchError,
                      "the refusal could not be sent: the service's countdown goes on");
        } else {
            WatchLine(kModule, kWatchProgress, "the user refused the shutdown");
        }
    }
}

void CAgentDlg::HideCountdown() {
    m_pCountdown->Hide();
}

void CAgentDlg::OpenHelp() {
    const std::string manual = ProgramFile(kHelpFile);
    struct stat st {};
    if (stat(manual.c_str(), &st) != 0) {
        m_view.ShowMessage(FormatAgentText(kStrAgentHelpMissing, {manual}));
        return;
    }
    m_view.OpenDocument(manual);
}

void CAgentDlg::StartProgram(const char* name) {
    CProcessLauncher launcher;
    if (launcher.StartAsService({ProgramFile(name)}) < 0) {
        WatchLine(kModule, kWatchWarning, "%s cannot be started", ProgramFile(name).c_str());
    }
}

void CAgentDlg::Quit() {
    if (m_quitting || !m_view.Confirm(TranslatedAgentText(kStrAgentConfirmQuit))) {
        return;
    }
    m_quitting = true;
    if (m_pCrisisManager) {
        m_pCrisisManager->SendQuit();
    }
    m_view.Quit();
    EndModal(0);
}
