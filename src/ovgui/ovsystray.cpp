// The tray icon over QSystemTrayIcon.
#include "ovgui/ovsystray.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <cstring>

namespace {

constexpr size_t kTipLength = 64;  // with its terminating zero
const char* const kRoutedProperty = "ovsystray_routed";

long long SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

COvSysTray::COvSysTray() : m_clock(SteadyMs) {}

COvSysTray::COvSysTray(const char* tip, const QIcon& icon, UINT id) : COvSysTray() {
    Create(tip, icon, id);
}

COvSysTray::~COvSysTray() {
    StopAnimation();
    m_icons.clear();
    if (m_pIcon) {
        m_pIcon->disconnect();
    }
}

bool COvSysTray::IsTrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QAction* COvSysTray::AddCommand(QMenu& menu, UINT command, const QString& text) {
    QAction* action = menu.addAction(text);
    action->setData(command);
    return action;
}

UINT COvSysTray::CommandOf(const QAction* action) {
    return action == nullptr ? 0 : action->data().toUInt();
}

void COvSysTray::SetMenuRoutedByOwner(QMenu& menu) {
    menu.setProperty(kRoutedProperty, true);
}

int COvSysTray::Create(const char* tip, const QIcon& icon, UINT id) {
    m_pIcon = std::make_unique<QSystemTrayIcon>(icon);
    m_pTimer = std::make_unique<QTimer>();
    QObject::connect(m_pTimer.get(), &QTimer::timeout, [this] { AnimationTick(); });
    m_id = id;
    if (tip != nullptr && std::strlen(tip) < kTipLength) {
        m_pIcon->setToolTip(QString::fromUtf8(tip));
    }
    QObject::connect(m_pIcon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         const QPoint at = QCursor::pos();
                         switch (reason) {
                             case QSystemTrayIcon::Context:
                                 OnRButtonUp(m_id, at);
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 OnLButtonDblClk(m_id, at);
                                 break;
                             case QSystemTrayIcon::Trigger:
                                 OnLButtonUp(m_id, at);
                                 break;
                             case QSystemTrayIcon::MiddleClick:
                                 OnMButtonUp(m_id, at);
                                 break;
                             default:
                                 break;
                         }
                     });
    Add();
    return m_added ? 1 : 0;
}

void COvSysTray::Add() {
    m_trayWasAvailable = IsTrayAvailable();
    m_pIcon->show();
    m_added = m_trayWasAvailable;
}

void COvSysTray::ShowIcon() {
    if (!m_pIcon) {
        return;
    }
    const bool available = IsTrayAvailable();
    if (!m_added || m_hidden) {
        Add();
    } else if (available && !m_trayWasAvailable) {
        // A tray came (back): take the icon out and put it in again, so that
        // the new tray docks it.
        m_pIcon->hide();
        Add();
    } else if (!available) {
        m_added = false;
        m_trayWasAvailable = false;
    }
    m_hidden = false;
}

void COvSysTray::HideIcon() {
    if (m_pIcon && m_added && !m_hidden) {
        m_pIcon->hide();
        m_hidden = true;
    }
}

int COvSysTray::SetIcon(const QIcon& icon) {
    if (!m_pIcon || !m_added) {
        return 0;
    }
    m_pIcon->setIcon(icon);
    return 1;
}

int COvSysTray::SetToolTip(const char* tip) {
    if (!m_pIcon || tip == nullptr || !m_added) {
        return 0;
    }
    QString text = QString::fromUtf8(tip);
    // 63 characters, never half of one.
    if (text.size() >= static_cast<int>(kTipLength)) {
        text.truncate(kTipLength - 1);
        if (text.back().isHighSurrogate()) {
            text.chop(1);
        }
    }
    m_pIcon->setToolTip(text);
    return 1;
}

int COvSysTray::SetMenu(UINT id) {
    if (!m_pIcon) {
        return 0;
    }
    m_id = id;
    return m_added ? 1 : 0;
}

int COvSysTray::SetIconList(const QIcon& icon) {
    if (!m_pIcon) {
        return -1;
    }
    m_icons.push_back(icon);
    return static_cast<int>(m_icons.size()) - 1;
}

int COvSysTray::Animate(UINT periodMs, int limitSeconds) {
    if (!m_pTimer || periodMs == 0) {
        return 0;
    }
    StopAnimation();
    m_animationStart = m_clock();
    m_limitSeconds = limitSeconds;
    m_pTimer->start(static_cast<int>(periodMs));
    return 1;
}

int COvSysTray::StopAnimation() {
    if (!m_pTimer) {
        return -1;
    }
    const bool running = m_pTimer->isActive();
    m_pTimer->stop();
    return running ? 1 : 0;
}

bool COvSysTray::IsAnimating() const {
    return m_pTimer && m_pTimer->isActive();
}

void COvSysTray::AnimationTick() {
    if (!m_pTimer) {
        return;
    }
    const long long seconds = (m_clock() - m_animationStart) / 1000;
    if (m_limitSeconds > 0 && seconds > m_limitSeconds) {
        StopAnimation();
        return;
    }
    if (m_icons.empty()) {
        return;
    }
    m_index = m_index + 1 >= static_cast<int>(m_icons.size()) ? 0 : m_index + 1;
    SetIcon(m_icons[static_cast<size_t>(m_index)]);
}

QIcon COvSysTray::CurrentIcon() const {
    return m_pIcon ? m_pIcon->icon() : QIcon();
}

QString COvSysTray::ToolTip() const {
    return m_pIcon ? m_pIcon->toolTip() : QString();
}

bool COvSysTray::OwnerEnabled() const {
    return !m_ownerEnabled || m_ownerEnabled();
}

void COvSysTray::RunCommand(UINT command) {
    if (command != 0 && m_commandTarget) {
        m_commandTarget(command);
    }
}

void COvSysTray::OnLButtonDown(UINT, QPoint) {}
void COvSysTray::OnRButtonDown(UINT, QPoint) {}
void COvSysTray::OnMButtonDown(UINT, QPoint) {}
void COvSysTray::OnLButtonUp(UINT, QPoint) {}
void COvSysTray::OnMButtonUp(UINT, QPoint) {}
void COvSysTray::OnRButtonDblClk(UINT, QPoint) {}
void COvSysTray::OnMButtonDblClk(UINT, QPoint) {}
void COvSysTray::OnMouseMove(UINT, QPoint) {}

void COvSysTray::OnRButtonUp(UINT id, QPoint point) {
    if (!OwnerEnabled() || !m_menuSource) {
        return;
    }
    QMenu* menu = m_menuSource(id);
    if (menu == nullptr) {
        return;
    }
    if (!menu->property(kRoutedProperty).toBool()) {
        menu->setProperty(kRoutedProperty, true);
        // The icon is the context: a menu that outlives this object routes
        // nothing to it.
        QObject::connect(menu, &QMenu::triggered, m_pIcon.get(),
                         [this](QAction* action) { RunCommand(CommandOf(action)); });
    }
    m_shownMenu = menu;
    menu->popup(point);
    menu->activateWindow();
}

void COvSysTray::OnLButtonDblClk(UINT id, QPoint) {
    if (!OwnerEnabled() || !m_menuSource) {
        return;
    }
    QMenu* menu = m_menuSource(id);
    if (menu == nullptr) {
        return;
    }
    // The first item the user sees: one hidden for now is not the first.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible()) {
            RunCommand(CommandOf(action));
            return;
        }
    }
}
