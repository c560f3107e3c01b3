// CAgentDlg: the session agent's hidden main window. Its modal loop is the
// program's main loop; it owns the database, the channel member
// (CAgentCrisisManager), the countdown, the pop-up and warning log models,
// the network message listener and the desktop notifications, and tells
// the view (agentview.h) what to show.
//
// Opening, in this order (a failed step is logged and told, and the agent
// goes on without it):
//   1  the tray icon with the ABOUT version tool tip (without a tray the
//      agent runs on, its menu reachable from its windows)
//   2  the database and the event names ("Open DataBase Fail!": the
//      countdown still shows, without event names and warnings)
//   3  the receiver: settings, definitions, pop-up window, sound worker;
//      it joins the channel and replays the stored items (a join that the
//      channel's access refuses says which group the user must be in)
//   4  the documents list "appinfo" when POWER isshowcase is on
//   5  the tray refresh timer (2 s), network messages, notifications
//
// The service's running marker is looked at every second: a service that
// dies (killed, crashed) shows in the tray at once, and a countdown it
// was running ends here, since nothing would shut the computer down.
#pragma once

#include <QHostAddress>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "awsevui/agentcrisismanager.h"
#include "awsevui/agenthost.h"
#include "awsevui/agentsettings.h"
#include "awsevui/agentview.h"
#include "awsevui/traypower.h"
#include "awsevui/warnlogfile.h"
#include "contracts/channels.h"
#include "contracts/export.h"
#include "countdown/countdowndriver.h"
#include "gwwarn/warnlistmodel.h"
#include "ovwnd/ovmsgwindow.h"

class COvDB;
class CDesktopNotifier;
class CNetMessageListener;

class AW_EXPORT CAgentDlg : public COvMsgWindow, private IAgentHost {
public:
    struct Options {
        std::string channel = kMainChannelName;
        int countdownTickMs = 1000;
        bool notifications = true;
        QHostAddress netMessageAddress = QHostAddress::AnyIPv4;
        // Seams of the receiver: the local time of day, set before it joins.
        std::function<int()> timeOfDay;
        // Whether the service runs (default: its running marker is held),
        // looked at every serviceCheckMs.
        std::function<bool()> serviceRuns;
        int serviceCheckMs = 1000;
    };

    enum class Opened { kNotYet, kChannelFailed, kComplete };

    explicit CAgentDlg(IAgentView& view);
    CAgentDlg(IAgentView& view, Options options);
    // Tears down: the listener, the notifications, the countdown, the
    // receiver (its sound worker), the database.
    ~CAgentDlg() override;

    // Opens and runs the modal loop until the quit. Returns 0.
    int DoModal();
    Opened Open();

    // The tray menu's commands (and the windows' menu buttons).
    void OnCommand(UINT command);
    // The countdown window's buttons.
    void RefuseShutdown();
    void HideCountdown();
    // The warning log window's buttons.
    void ClearWarningLog();
    void CloseWarningLog();
    // The pop-up window's "Clear All".
    void ClearPopup();

    // State and models, for the views and tests.
    Opened OpenState() const { return m_opened; }
    bool DatabaseOpen() const { return m_databaseOpen; }
    bool TrayShown() const { return m_trayShown; }
    CAgentCrisisManager* CrisisManager() { return m_pCrisisManager.get(); }
    const CCountdownDriver& Countdown() const { return *m_pCountdown; }
    const CWarnListModel& Popup() const { return m_popup; }
    bool PopupExists() const { return m_popupExists; }
    const CWarnLogFile& WarningLog() const { return m_log; }
    bool WarningLogOpen() const { return m_logOpen; }
    const COvfDataGroup& EventNames() const { return m_eventNames; }
    CNetMessageListener* NetMessages() { return m_pNetListener.get(); }
    CDesktopNotifier* Notifier() { return m_pNotifier.get(); }
    const AgentSettings& Settings() const { return m_settings; }
    const CTrayPower& Power() const { return m_power; }

private:
    // IAgentHost, on the engine's thread: each queues its work.
    void CountdownStart(int seconds, UINT event) override;
    void CountdownCancel() override;
    void PopupSwitch(bool on) override;
    void ShowPopupLine(const PopupLine& line) override;
    void WarnResult(const WarnResultLine& line) override;
    void PowerItem(const COvfData& item) override;
    void EventBegun(UINT event) override;
    void ShowAbout() override;
    void PowerAttemptReported(const PowerAttempt& attempt) override;
    void ServiceStopped() override;

    void Queue(std::function<void()> work);
    void RunQueued();
    void ConnectDatabase();
    bool JoinChannel();
    void AddPopupLine(const PopupLine& line, bool createWindow, bool notify = true);
    void ShowWarningLog();
    void OpenHelp();
    void StartProgram(const char* name);
    void Quit();
    void UpdateTray();
    void CheckService();
    // The service quit or died during a countdown: it ends, and the user
    // is told that nothing shuts the computer down.
    void EndCountdownOfStoppedService();

    IAgentView& m_view;
    Options m_options;
    Opened m_opened = Opened::kNotYet;
    AgentSettings m_settings;
    std::mutex m_dbLock;
    std::unique_ptr<COvDB> m_pDb;
    bool m_databaseOpen = false;
    COvfDataGroup m_eventNames;
    std::unique_ptr<CCountdownDriver> m_pCountdown;
    std::unique_ptr<CAgentCrisisManager> m_pCrisisManager;
    std::unique_ptr<CNetMessageListener> m_pNetListener;
    std::unique_ptr<CDesktopNotifier> m_pNotifier;
    CWarnListModel m_popup;
    bool m_popupExists = false;
    CWarnLogFile m_log;
    bool m_logOpen = false;
    bool m_trayShown = false;
    CTrayPower m_power;
    bool m_serviceSeen = false;  // its marker was held since the agent began
    bool m_quitting = false;

    std::mutex m_queueLock;
    std::deque<std::function<void()>> m_queue;
};
