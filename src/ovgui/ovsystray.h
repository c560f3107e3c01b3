// COvSysTray: the notification-area icon of the programs that have a
// desktop (the session agent for itself and the service, later the
// console), over QSystemTrayIcon: a StatusNotifierItem where the desktop
// has a watcher for one, an XEmbed icon where it has a classic tray.
//
// The icon is added, modified, hidden and added again; it can run through a
// list of icons on a timer; mouse actions on it reach virtual handlers. The
// default handlers show the owner's tray menu on a right-button release and
// run the menu's first command on a left double-click. The owner hands the
// menus over by identifier (SetMenuSource) and takes their commands
// (SetCommandTarget), as a menu resource and the main window would.
//
// Qt tells only of clicks, double-clicks, middle clicks and context
// requests, so OnLButtonUp, OnLButtonDblClk, OnMButtonUp and OnRButtonUp
// are the handlers called; the button-down, right double-click and
// mouse-move handlers stay for derived classes and are never called by a
// desktop here.
//
// Where the desktop has no tray (IsTrayAvailable false) nothing is shown
// and Create returns 0; ShowIcon, called again later, adds the icon once a
// tray appears. All calls belong to the GUI thread.
#pragma once

#include <QIcon>
#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

class AW_EXPORT COvSysTray {
public:
    using MenuSource = std::function<QMenu*(UINT id)>;
    using CommandTarget = std::function<void(UINT command)>;
    using Clock = std::function<long long()>;  // milliseconds, monotonic

    COvSysTray();
    // Create at once.
    COvSysTray(const char* tip, const QIcon& icon, UINT id);
    // Stops the animation and frees the icon list; a shown icon goes with
    // the object.
    virtual ~COvSysTray();
    COvSysTray(const COvSysTray&) = delete;
    COvSysTray& operator=(const COvSysTray&) = delete;

    // Makes the icon with its tool tip (left empty when it has 64 or more
    // characters) and menu identifier, and adds it. 1 when the icon was
    // added (a tray exists), 0 otherwise.
    int Create(const char* tip, const QIcon& icon, UINT id);

    // Shows the icon: adds it when it is not added or hidden, and adds it
    // again when the tray has come (back) since the last add. Meant to be
    // called again on a timer, which restores the icon after the panel
    // restarts or appears.
    void ShowIcon();
    // Removes the icon from the tray when it is shown.
    void HideIcon();
    // 1 when the icon was changed (it is added), 0 otherwise.
    int SetIcon(const QIcon& icon);
    // At most 63 characters are taken. 1 when set (a text, the icon added).
    int SetToolTip(const char* tip);
    // Another menu identifier; 1 when the icon is added.
    int SetMenu(UINT id);

    // Appends an icon to the animation list: its index, -1 before Create.
    int SetIconList(const QIcon& icon);
    // Cycles the list every periodMs, stopping after more than limitSeconds
    // (0: until StopAnimation). 1 when started, 0 before Create or for a
    // period of 0.
    int Animate(UINT periodMs, int limitSeconds);
    // 1 when an animation was stopped, 0 when none ran, -1 before Create.
    int StopAnimation();
    bool IsAnimating() const;
    // One step of the animation (what its timer calls).
    void AnimationTick();

    // Whether this desktop has a tray to show icons in.
    static bool IsTrayAvailable();

    // Menus as the owner builds them: an item that carries its command
    // identifier, and the identifier an item carries (0: none).
    static QAction* AddCommand(QMenu& menu, UINT command, const QString& text);
    static UINT CommandOf(const QAction* action);
    // The owner takes menu's commands itself (it also shows the menu from
    // its windows): OnRButtonUp then only shows it.
    static void SetMenuRoutedByOwner(QMenu& menu);

    void SetMenuSource(MenuSource source) { m_menuSource = std::move(source); }
    void SetCommandTarget(CommandTarget target) { m_commandTarget = std::move(target); }
    // Whether the owner takes commands now (a modal question may be open);
    // the default handlers do nothing while it is false.
    void SetOwnerEnabled(std::function<bool()> enabled) { m_ownerEnabled = std::move(enabled); }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // State, for the owner's log and for tests.
    bool IsAdded() const { return m_added; }
    bool IsHidden() const { return m_hidden; }
    UINT MenuId() const { return m_id; }
    QIcon CurrentIcon() const;
    QString ToolTip() const;
    int AnimationIndex() const { return m_index; }
    // The menu last shown by OnRButtonUp (null before), for tests.
    QMenu* ShownMenu() const { return m_shownMenu; }
    // The icon object, null before Create.
    QSystemTrayIcon* TrayIcon() const { return m_pIcon.get(); }

    // Handlers: (menu identifier, cursor position).
    virtual void OnLButtonDown(UINT id, QPoint point);
    virtual void OnRButtonDown(UINT id, QPoint point);
    virtual void OnMButtonDown(UINT id, QPoint point);
    virtual void OnLButtonUp(UINT id, QPoint point);
    // Shows menu id at point; its commands go to the command target.
    virtual void OnRButtonUp(UINT id, QPoint point);
    virtual void OnMButtonUp(UINT id, QPoint point);
    // Sends the first (visible) command of menu id to the command target.
    virtual void OnLButtonDblClk(UINT id, QPoint point);
    virtual void OnRButtonDblClk(UINT id, QPoint point);
    virtual void OnMButtonDblClk(UINT id, QPoint point);
    virtual void OnMouseMove(UINT id, QPoint point);

private:
    void Add();
    bool OwnerEnabled() const;
    void RunCommand(UINT command);

    std::unique_ptr<QSystemTrayIcon> m_pIcon;
    std::unique_ptr<QTimer> m_pTimer;
    std::vector<QIcon> m_icons;
    UINT m_id = 0;
    bool m_added = false;
    bool m_hidden = false;
    bool m_trayWasAvailable = false;
    long long m_animationStart = 0;
    int m_limitSeconds = 0;
    int m_index = 0;
    QMenu* m_shownMenu = nullptr;
    MenuSource m_menuSource;
    CommandTarget m_commandTarget;
    std::function<bool()> m_ownerEnabled;
    Clock m_clock;
};
