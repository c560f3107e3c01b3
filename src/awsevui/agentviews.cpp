// The agent's Qt views.
#include "awsevui/agentviews.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "awsevui/agentcommands.h"
#include "awsevui/agentdlg.h"
#include "awsevui/agentstrings.h"
#include "awsevui/countdowndlg.h"
#include "awsevui/warnlistdlg.h"
#include "ovapi/watch.h"
#include "ovgui/aboutdlg.h"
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

void Front(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

}  // namespace

CAgentViews::CAgentViews() {
    m_menu.setObjectName(QStringLiteral("TrayMenu"));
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
    m_pTray = std::make_unique<COvSysTray>();
    m_pTray->SetMenuSource([this](UINT id) { return id == kTrayMenuId ? &m_menu : nullptr; });
    m_pTray->SetCommandTarget([this](UINT command) {
        if (m_pAgent != nullptr) {
            m_pAgent->OnCommand(command);
        }
    });
    m_pTray->SetOwnerEnabled([] { return QApplication::activeModalWidget() == nullptr; });
    const int added =
        m_pTray->Create(tip.c_str(), LoadProgramIcon(kTrayIconDisconnected), kTrayMenuId);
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
        InitWatch(kModule, kWatchProgress);
        Watch("a system tray appeared: the agent's icon is in it");
        if (!m_pTray->IsAnimating()) {
            m_pTray->SetIcon(
                LoadProgramIcon(m_disconnected ? kTrayIconDisconnected : kTrayIconConnected));
        }
    }
    m_trayWasShown = m_pTray->IsAdded();
}

void CAgentViews::SetTrayState(int disconnected) {
    m_disconnected = disconnected != 0;
    if (m_pTray && !m_pTray->IsAnimating()) {
        m_pTray->SetIcon(
            LoadProgramIcon(m_disconnected ? kTrayIconDisconnected : kTrayIconConnected));
    }
}

void CAgentViews::SetTrayAlert(bool on) {
    if (!m_pTray) {
        return;
    }
    if (on) {
        m_pTray->Animate(kAlertPeriodMs, 0);
    } else {
        m_pTray->StopAnimation();
        m_pTray->SetIcon(
            LoadProgramIcon(m_disconnected ? kTrayIconDisconnected : kTrayIconConnected));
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
    m_pCountdown->Open(countdown);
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
    }
}

void CAgentViews::PopupShown() {
    if (!m_pPopup || m_pAgent == nullptr) {
        return;
    }
    m_pPopup->SetRows(m_pAgent->Popup().Rows());
    if (!m_pPopup->isVisible()) {
        Centre(m_pPopup.get());
    }
    Front(m_pPopup.get());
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
    }
    m_pLog->SetRows(m_pAgent->WarningLog().Rows());
    Centre(m_pLog.get());
    Front(m_pLog.get());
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
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box.exec() == QMessageBox::Yes;
}

void CAgentViews::ShowMessage(const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ampwarden"),
                                QString::fromStdString(text), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("AgentMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->open();
}

void CAgentViews::ShowAbout() {
    if (!m_pAbout) {
        m_pAbout = std::make_unique<CAboutDlg>();
        m_pAbout->adjustSize();
    }
    Centre(m_pAbout.get());
    Front(m_pAbout.get());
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
