// The agent's Qt views.
#include "awsevui/agentviews.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "awsevui/agentcommands.h"
#include "awsevui/agentdlg.h"
#include "awsevui/agentstrings.h"
#include "awsevui/countdowndlg.h"
#include "awsevui/systrayse.h"
#include "awsevui/warnlistdlg.h"
#include "ovapi/watch.h"
#include "ovgui/aboutdlg.h"
#include "ovgui/desktopopener.h"
#include "ovgui/programicons.h"
#include "ovtranslate/translatewidgets.h"

namespace {

const char* const kModule = "AwSevUI";
constexpr UINT kAlertPeriodMs = 600;

// Centres w on the screen at the size it has.
void Centre(QWidget* w) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        w->move(screen->availableGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

// A window at least this tall is still of use apart from the countdown.
constexpr int kLeastHeight = 160;

// A place (its frame's) for w on the screen where it does not cover avoid:
// below it, above it, or beside it, as far as the screen has room; else in
// the larger band above or below, made shorter; else the screen's corner.
QRect PlaceApart(const QWidget* w, const QRect& avoid) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return w->frameGeometry();
    }
    const QRect area = screen->availableGeometry();
    const QSize size = w->frameGeometry().size().expandedTo(w->size());
    const int gap = 12;
    const int x = std::clamp(area.center().x() - size.width() / 2, area.left(),
                             std::max(area.left(), area.right() - size.width()));
    const int y = std::clamp(area.center().y() - size.height() / 2, area.top(),
                             std::max(area.top(), area.bottom() - size.height()));
    const QPoint candidates[] = {
        {x, avoid.bottom() + gap},
        {x, avoid.top() - gap - size.height()},
        {avoid.right() + gap, y},
        {avoid.left() - gap - size.width(), y},
    };
    for (const QPoint& at : candidates) {
        if (area.contains(QRect(at, size)) && !QRect(at, size).intersects(avoid)) {
            return QRect(at, size);
        }
    }
    // Too tall for either side: the larger band above or below, the
    // window made as short as it must be (down to a few rows).
    const int below = area.bottom() - avoid.bottom() - gap;
    const int above = avoid.top() - area.top() - gap;
    const int room = std::max(below, above);
    if (room >= kLeastHeight) {
        const int top = below >= above ? avoid.bottom() + gap : area.top();
        return QRect(QPoint(x, top), QSize(size.width(), room - 1));
    }
    return QRect(area.topLeft(), size);
}

// Puts w (its frame) where PlaceApart says.
void MoveApart(QWidget* w, const QRect& avoid) {
    const QRect place = PlaceApart(w, avoid);
    const QSize frame = w->frameGeometry().size() - w->size();
    if (place.height() - frame.height() < w->height()) {
        w->resize(w->width(), std::max(w->minimumHeight(), place.height() - frame.height()));
    }
    w->move(place.topLeft());
}

}  // namespace

CAgentViews::CAgentViews() {
    m_menu.setObjectName(QStringLiteral("TrayMenu"));
    m_pCountdownAction = COvSysTray::AddCommand(
        m_menu, kCmdShowCountdown, QString::fromUtf8(AgentText(kStrAgentMenuCountdown)));
    m_pCountdownAction->setVisible(false);
    m_menu.addSeparator();
    COvSysTray::AddCommand(m_menu, kCmdStartMonitor,
                           QString::fromUtf8(AgentText(kStrAgentMenuMonitor)));
    m_menu.addSeparator();
    COvSysTray::AddCommand(m_menu, kCmdEventsDisplay,
                           QString::fromUtf8(AgentText(kStrAgentMenuEvents)));
    m_menu.addSeparator();
    COvSysTray::AddCommand(m_menu, kCmdHelp, QString::fromUtf8(AgentText(kStrAgentMenuHelp)));
    COvSysTray::AddCommand(m_menu, kCmdAbout, QString::fromUtf8(AgentText(kStrAgentMenuAbout)));
    m_menu.addSeparator();
    COvSysTray::AddCommand(m_menu, kCmdQuitAgent, QString::fromUtf8(AgentText(kStrAgentMenuQuit)));
    TranslateMenu(&m_menu);
}

CAgentViews::~CAgentViews() {
    m_pTray.reset();
}

void CAgentViews::Attach(CAgentDlg& agent) {
    m_pAgent = &agent;
    // The menu buttons of the windows and the tray menu send the same commands.
    COvSysTray::SetMenuRoutedByOwner(m_menu);
    QObject::connect(&m_menu, &QMenu::triggered, &m_menu, [this](QAction* action) {
        if (m_pAgent != nullptr) {
            m_pAgent->OnCommand(COvSysTray::CommandOf(action));
        }
    });
}

bool CAgentViews::CreateTray(const std::string& tip) {
    auto tray = std::make_unique<CSysTraySE>();
    // A click on the icon brings a hidden countdown back.
    tray->SetClickHandler([this] {
        if (m_pAgent != nullptr && m_trayAlert && QApplication::activeModalWidget() == nullptr) {
            m_pAgent->OnCommand(kCmdShowCountdown);
        }
    });
    m_pTray = std::move(tray);
    m_pTray->SetMenuSource([this](UINT id) { return id == kTrayMenuId ? &m_menu : nullptr; });
    m_pTray->SetCommandTarget([this](UINT command) {
        if (m_pAgent != nullptr) {
            m_pAgent->OnCommand(command);
        }
    });
    m_pTray->SetOwnerEnabled([] { return QApplication::activeModalWidget() == nullptr; });
    m_trayIcon = kTrayIconDisconnected;
    const int added =
        m_pTray->Create(tip.c_str(), LoadProgramIcon(m_trayIcon.c_str()), kTrayMenuId);
    m_pTray->SetIconList(LoadProgramIcon(kTrayIconAlert1));
    m_pTray->SetIconList(LoadProgramIcon(kTrayIconAlert2));
    m_trayWasShown = added != 0;
    return m_trayWasShown;
}

void CAgentViews::ShowTrayIcon() {
    if (!m_pTray) {
        return;
    }
    m_pTray->ShowIcon();
    if (m_pTray->IsAdded() && !m_trayWasShown) {
        WatchLine(kModule, kWatchProgress, "a system tray appeared: the agent's icon is in it");
        if (!m_pTray->IsAnimating()) {
            m_pTray->SetIcon(LoadProgramIcon(m_trayIcon.c_str()));
        }
        if (!m_trayTip.empty()) {
            m_pTray->SetToolTip(m_trayTip.c_str());
        }
    }
    m_trayWasShown = m_pTray->IsAdded();
}

void CAgentViews::SetTrayIconFor(const char* name) {
    m_trayIcon = name;
    if (m_pTray && !m_pTray->IsAnimating()) {
        m_pTray->SetIcon(LoadProgramIcon(name));
    }
}

void CAgentViews::ShowTrayPower(const CTrayPower& power) {
    m_pCountdownAction->setVisible(power.Alert());
    if (!m_pTray) {
        m_trayIcon = power.IconName();
        m_trayAlert = power.Alert();
        m_trayTip = power.ToolTip();
        return;
    }
    m_trayTip = power.ToolTip();
    m_pTray->SetToolTip(m_trayTip.c_str());
    if (power.Alert() != m_trayAlert) {
        m_trayAlert = power.Alert();
        if (m_trayAlert) {
            m_pTray->Animate(kAlertPeriodMs, 0);
        } else {
            m_pTray->StopAnimation();
            m_trayIcon.clear();
        }
    }
    if (m_trayIcon != power.IconName()) {
        SetTrayIconFor(power.IconName());
    }
}

bool CAgentViews::CountdownVisible() const {
    return m_pCountdown && m_pCountdown->isVisible();
}

void CAgentViews::KeepCountdownOnTop() {
    if (!CountdownVisible()) {
        return;
    }
    m_pCountdown->raise();
    // Once more when the window manager has placed the newcomer, which it
    // puts on top of its layer when it maps it.
    QTimer::singleShot(300, m_pCountdown.get(), [w = m_pCountdown.get()] {
        if (w->isVisible()) {
            w->raise();
        }
    });
}

void CAgentViews::Present(QWidget* w, bool centre) {
    const bool apart = CountdownVisible();
    w->setAttribute(Qt::WA_ShowWithoutActivating, apart);
    if (apart) {
        MoveApart(w, m_pCountdown->frameGeometry());
    } else if (centre) {
        Centre(w);
    }
    w->show();
    w->raise();
    if (apart) {
        KeepCountdownOnTop();
    } else {
        w->activateWindow();
    }
}

void CAgentViews::CountdownOpened(const CCountdown& countdown) {
    if (!m_pCountdown) {
        m_pCountdown = std::make_unique<CCountdownDlg>(
            [this] {
                if (m_pAgent != nullptr) {
                    m_pAgent->RefuseShutdown();
                }
            },
            [this] {
                if (m_pAgent != nullptr) {
                    m_pAgent->HideCountdown();
                }
            });
    }
    m_pCountdown->setWindowIcon(ProductIcon());
    m_pCountdown->Open(countdown);
    // The agent's windows already up make way for it.
    for (QWidget* w : {static_cast<QWidget*>(m_pPopup.get()), static_cast<QWidget*>(m_pLog.get()),
                       static_cast<QWidget*>(m_pAbout.get())}) {
        if (w != nullptr && w->isVisible() &&
            w->frameGeometry().intersects(m_pCountdown->frameGeometry())) {
            MoveApart(w, m_pCountdown->frameGeometry());
        }
    }
    KeepCountdownOnTop();
}

void CAgentViews::CountdownTicked(const CCountdown::TickResult& tick) {
    if (m_pCountdown) {
        m_pCountdown->Tick(tick);
    }
}

void CAgentViews::CountdownHidden() {
    if (m_pCountdown) {
        m_pCountdown->hide();
    }
}

void CAgentViews::CountdownUnhidden() {
    if (m_pCountdown) {
        m_pCountdown->ShowAgain();
    }
}

void CAgentViews::CountdownClosed() {
    if (m_pCountdown) {
        m_pCountdown->hide();
    }
}

void CAgentViews::PopupCreated(bool exists) {
    if (!exists) {
        m_pPopup.reset();
        return;
    }
    if (!m_pPopup) {
        m_pPopup = std::make_unique<CWarnListDlg>(
            CWarnListDlg::Kind::kPopup,
            [this] {
                if (m_pAgent != nullptr) {
                    m_pAgent->ClearPopup();
                }
            },
            nullptr, &m_menu);
        m_pPopup->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        m_pPopup->setWindowIcon(ProductIcon());
    }
}

void CAgentViews::PopupShown() {
    if (!m_pPopup || m_pAgent == nullptr) {
        return;
    }
    m_pPopup->SetRows(m_pAgent->Popup().Rows());
    if (m_pPopup->isVisible() && !CountdownVisible()) {
        m_pPopup->raise();
        return;
    }
    Present(m_pPopup.get(), !m_pPopup->isVisible());
}

void CAgentViews::WarningLogShown() {
    if (m_pAgent == nullptr) {
        return;
    }
    if (!m_pLog) {
        m_pLog = std::make_unique<CWarnListDlg>(
            CWarnListDlg::Kind::kWarningLog,
            [this] {
                if (m_pAgent != nullptr) {
                    m_pAgent->ClearWarningLog();
                }
            },
            [this] {
                if (m_pAgent != nullptr) {
                    m_pAgent->CloseWarningLog();
                }
            },
            &m_menu);
        m_pLog->setWindowIcon(ProductIcon());
    }
    m_pLog->SetRows(m_pAgent->WarningLog().Rows());
    Present(m_pLog.get(), true);
}

void CAgentViews::WarningLogRowsChanged() {
    if (m_pLog && m_pAgent != nullptr) {
        m_pLog->SetRows(m_pAgent->WarningLog().Rows());
    }
}

bool CAgentViews::Confirm(const std::string& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ampwarden"),
                    QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setWindowIcon(ProductIcon());
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer::singleShot(0, &box, [this] { KeepCountdownOnTop(); });
    return box.exec() == QMessageBox::Yes;
}

void CAgentViews::ShowMessage(const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ampwarden"),
                                QString::fromStdString(text), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("AgentMessage"));
    box->setWindowIcon(ProductIcon());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (CountdownVisible()) {
        box->setAttribute(Qt::WA_ShowWithoutActivating, true);
        box->adjustSize();
        MoveApart(box, m_pCountdown->frameGeometry());
    }
    box->open();
    KeepCountdownOnTop();
}

void CAgentViews::OpenDocument(const std::string& path) {
    const QString target = QString::fromStdString(path);
    OpenInDesktop(target, [this, path](int code, const QString& reason) {
        if (code != 0) {
            WatchLine(kModule, kWatchWarning, "%s cannot be opened: %s", path.c_str(),
                      reason.toUtf8().constData());
            ShowMessage(FormatAgentText(kStrAgentOpenFailed, {path, reason.toStdString()}));
        }
    });
}

void CAgentViews::ShowAbout() {
    if (!m_pAbout) {
        m_pAbout = std::make_unique<CAboutDlg>();
        m_pAbout->setWindowIcon(ProductIcon());
        m_pAbout->adjustSize();
    }
    Present(m_pAbout.get(), true);
}

void CAgentViews::Quit() {
    m_pCountdown.reset();
    m_pPopup.reset();
    m_pLog.reset();
    m_pAbout.reset();
    if (m_pTray) {
        m_pTray->HideIcon();
    }
}
