// IAgentView: the desktop side of the session agent: its tray icon and
// windows. The agent's window (agentdlg.h) keeps the state and the models
// and calls these on its own thread, the GUI thread; the Qt views
// implement them, tests record them. Every method has a default that does
// nothing, so that a view takes only what it shows.
#pragma once

#include <string>

#include "awsevui/traypower.h"
#include "countdown/countdown.h"

class IAgentView {
public:
    virtual ~IAgentView() = default;

    // The tray icon with its tool tip; true when a tray shows it.
    virtual bool CreateTray(const std::string& tip) {
        (void)tip;
        return false;
    }
    // The 2 s refresh: the icon is shown again (and added once a tray exists).
    virtual void ShowTrayIcon() {}
    // The power changed: the icon, its tool tip, the blinking while a
    // countdown runs and the menu's way back to the countdown.
    virtual void ShowTrayPower(const CTrayPower& power) { (void)power; }

    // The countdown window: shown on top and centred, each tick's text and
    // progress, hidden by "Hide", closed when it ends.
    virtual void CountdownOpened(const CCountdown& countdown) { (void)countdown; }
    virtual void CountdownTicked(const CCountdown::TickResult& tick) { (void)tick; }
    virtual void CountdownHidden() {}
    // Shown again after Hide (the tray's menu or a click on the icon).
    virtual void CountdownUnhidden() {}
    virtual void CountdownClosed() {}

    // The pop-up window: made (hidden) or destroyed with the pop-up switch;
    // shown on top when a line came (the rows are the window's model's).
    virtual void PopupCreated(bool exists) { (void)exists; }
    virtual void PopupShown() {}

    // The warning log window: shown centred with the model's rows; the rows
    // changed while it is open.
    virtual void WarningLogShown() {}
    virtual void WarningLogRowsChanged() {}

    // A question with yes and no; a message; the About box; the end.
    virtual bool Confirm(const std::string& question) {
        (void)question;
        return false;
    }
    virtual void ShowMessage(const std::string& text) { (void)text; }
    // Opens a document with the desktop's opener; a failure is told with
    // its reason.
    virtual void OpenDocument(const std::string& path) { (void)path; }
    virtual void ShowAbout() {}
    virtual void Quit() {}
};
