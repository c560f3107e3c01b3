// CAgentViews: the session agent's desktop: the tray icon with its menu
// (menu 105, translated), the countdown window, the pop-up and warning log
// windows, the About box and the message boxes, behind IAgentView. Attach
// binds it to the agent's window, whose commands and buttons it calls.
#pragma once

#include <QMenu>
#include <memory>
#include <string>

#include "awsevui/agentview.h"
#include "contracts/export.h"
#include "ovgui/ovsystray.h"

class CAgentDlg;
class CCountdownDlg;
class CWarnListDlg;

class AW_EXPORT CAgentViews : public IAgentView {
public:
    CAgentViews();
    ~CAgentViews() override;

    void Attach(CAgentDlg& agent);

    bool CreateTray(const std::string& tip) override;
    void ShowTrayIcon() override;
    void ShowTrayPower(const CTrayPower& power) override;
    void CountdownOpened(const CCountdown& countdown) override;
    void CountdownTicked(const CCountdown::TickResult& tick) override;
    void CountdownHidden() override;
    void CountdownUnhidden() override;
    void CountdownClosed() override;
    void PopupCreated(bool exists) override;
    void PopupShown() override;
    void WarningLogShown() override;
    void WarningLogRowsChanged() override;
    bool Confirm(const std::string& question) override;
    void ShowMessage(const std::string& text) override;
    void OpenDocument(const std::string& path) override;
    void ShowAbout() override;
    void Quit() override;

    // The windows, for tests (null while they do not exist).
    CCountdownDlg* CountdownWindow() const { return m_pCountdown.get(); }
    CWarnListDlg* PopupWindow() const { return m_pPopup.get(); }
    CWarnListDlg* WarningLogWindow() const { return m_pLog.get(); }
    QDialog* AboutWindow() const { return m_pAbout.get(); }
    QMenu* TrayMenu() { return &m_menu; }
    COvSysTray* Tray() { return m_pTray.get(); }

    // The tray menu's way back to a hidden countdown.
    QAction* CountdownAction() const { return m_pCountdownAction; }

private:
    // Whether the countdown is on the screen; then the agent's other
    // windows come up without taking the keyboard and apart from it, and
    // it is raised over them.
    bool CountdownVisible() const;
    void KeepCountdownOnTop();
    // Shows w: placed apart from a visible countdown (else centred when
    // centre), in front, active only when no countdown is on the screen.
    void Present(QWidget* w, bool centre);
    void SetTrayIconFor(const char* name);

    CAgentDlg* m_pAgent = nullptr;
    QMenu m_menu;
    QAction* m_pCountdownAction = nullptr;
    std::unique_ptr<COvSysTray> m_pTray;
    std::string m_trayIcon;
    std::string m_trayTip;
    bool m_trayAlert = false;
    bool m_trayWasShown = false;
    std::unique_ptr<CCountdownDlg> m_pCountdown;
    std::unique_ptr<CWarnListDlg> m_pPopup;
    std::unique_ptr<CWarnListDlg> m_pLog;
    std::unique_ptr<QDialog> m_pAbout;
};
