// Guards the agent's desktop with the real service: AwService on the UPS
// simulator, the agent's windows, tray icon and notifications on a desktop
// of the test's own (Xvfb, openbox, trayer, dunst). A pop-up warning that
// comes during a mains-failure countdown leaves the countdown on top, in
// its place and answering a click, whose refusal the service logs; a Return
// or Space typed as the countdown comes up neither hides nor refuses it;
// after Hide the tray's menu and a click on its icon bring it back; the
// tray says "on battery" and the time left, and keeps the on-battery icon
// after a refusal; the mains' return withdraws the failure's notification
// and the countdown's; a service killed with SIGKILL shows in the tray
// within seconds and its countdown ends; one that hangs (SIGSTOP) shows as
// not answering, and as on mains again once it goes on. Screenshots land
// in screenshots/.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <cstring>

#include "awsevui/agentcommands.h"
#include "awsevui/agentdlg.h"
#include "awsevui/agentviews.h"
#include "awsevui/countdowndlg.h"
#include "awsevui/desktopnotifier.h"
#include "awsevui/warnlistdlg.h"
#include "contracts/items.h"
#include "desktopfixture.h"
#include "e2e/e2efixture.h"
#include "ovgui/trayiconnames.h"

namespace {

using namespace agenttest;
using e2e::CHome;
using e2e::CProgram;

constexpr int kCom = 9;

class LiveServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_desktop, nullptr);
        ASSERT_FALSE(m_sim.Path().empty()) << "upssim did not start";
        g_desktop->Run({"dunstctl", "close-all"});  // critical ones of an earlier test stay
        // A mains failure shuts down after a minute; pop-up warnings on.
        m_home.Settings("[PORTS]\nCOM" + std::to_string(kCom) + "=" + m_sim.Path() +
                        "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) +
                        "\n[CRISIS]\nisacfaildelay=1\nisacfaildelaytime=1\n"
                        "[WARNING]\niswindow=1\nissound=0\nscantime=1\nnetmsgport=0\n"
                        "[ABOUT]\nversion=Ampwarden\n");
        g_desktop->Run(
            {"cp", "-r", CHome::Bin() + "icons", CHome::Bin() + "logo.gif", m_home.Dir()});
        WriteText(m_home.File("AwService_OvDebug.ini"),
                  "[AwService.exe]\nLEVEL=200\nFILE_NAME=" + m_home.File("service.log") + "\n");
        ASSERT_TRUE(m_watcher.Join("Global\\Ampwarden"));
        m_service =
            std::make_unique<CProgram>("AwService", std::vector<std::string>{},
                                       std::vector<std::string>{}, m_home.File("service.out"));
        ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 0, 20000))
            << "the UPS was found: " << ReadText(m_home.File("service.out"));
        CAgentDlg::Options options;
        options.notifications = true;
        m_agent = std::make_unique<CAgentDlg>(m_views, options);
        m_views.Attach(*m_agent);
        m_agent->Open();
        ASSERT_TRUE(PumpUntil([&] { return m_views.Tray()->IsAdded(); }, 15000));
    }
    void TearDown() override {
        m_agent.reset();
        if (m_service) {
            m_service->Signal(SIGCONT);  // a test may have left it stopped
            m_service->Signal(SIGTERM);
            m_service->Wait(30000);
        }
    }

    CCountdownDlg* Countdown() { return m_views.CountdownWindow(); }
    bool CountdownShown() { return Countdown() != nullptr && Countdown()->isVisible(); }
    // The mains fail: the countdown comes up and has ticked.
    void MainsFail() {
        m_sim.Send("mains fail");
        ASSERT_TRUE(PumpUntil(
            [&] { return CountdownShown() && Countdown()->Progress()->value() >= 1; }, 20000))
            << ReadText(m_home.File("service.log"));
    }
    bool ServiceLogHas(const std::string& text) {
        return ReadText(m_home.File("service.log")).find(text) != std::string::npos;
    }
    int Displayed() {
        return std::atoi(g_desktop->Output({"dunstctl", "count", "displayed"}).c_str());
    }
    // The screen's area of a widget, from where the window manager put its window.
    static QRect OnScreen(QWidget* w) {
        return QRect(w->window()->geometry().topLeft() + w->mapTo(w->window(), QPoint(0, 0)),
                     w->size());
    }

    CHome m_home;
    upssim::Simulator m_sim;
    upssim::Peer m_watcher;  // what the channel carries
    std::unique_ptr<CProgram> m_service;
    CAgentViews m_views;
    std::unique_ptr<CAgentDlg> m_agent;
};

TEST_F(LiveServiceTest, APopupDuringTheCountdownLeavesItOnTopAndItsRefusalReachesTheService) {
    MainsFail();
    PumpFor(1000);  // the mains failure's own pop-up line is placed
    ASSERT_TRUE(m_views.PopupWindow() != nullptr && m_views.PopupWindow()->isVisible());
    QPushButton* refuse = Countdown()->RefuseButton();
    // The buttons' row stays as it is while the count goes on.
    const QRect row = OnScreen(refuse).united(OnScreen(Countdown()->HideButton()));
    const QImage before = Screen(row);
    Save(Screen(), "live_countdown");
    const int rows = m_views.PopupWindow()->List()->topLevelItemCount();

    m_sim.Send("overheat on");  // a warning of its own, with a pop-up line
    ASSERT_TRUE(PumpUntil([&] { return m_views.PopupWindow()->List()->topLevelItemCount() > rows; },
                          20000));
    PumpFor(1000);  // the window manager has placed and stacked what came
    const QImage after = Screen(row);
    Save(Screen(), "live_countdown_with_popup");
    Save(before, "live_countdown_buttons_before");
    Save(after, "live_countdown_buttons_after");
    EXPECT_LT(Difference(before, after), 0.01) << "something covers the countdown's buttons";
    EXPECT_FALSE(m_views.PopupWindow()->frameGeometry().intersects(Countdown()->frameGeometry()))
        << "the pop-up takes the countdown's place";
    EXPECT_EQ(QApplication::activeWindow(), Countdown()) << "the pop-up took the keyboard";

    Click(refuse);
    ASSERT_TRUE(PumpUntil([&] { return ServiceLogHas("countdown cancelled"); }, 10000))
        << "the service's countdown goes on";
    EXPECT_TRUE(PumpUntil([&] { return !CountdownShown(); }));
    // Still on battery: the icon does not turn green with the refusal.
    EXPECT_TRUE(PumpUntil([&] {
        return std::string(m_agent->Power().IconName()) == kTrayIconOnBattery &&
               !m_views.Tray()->IsAnimating();
    }));
    m_sim.Send("overheat off");
    m_sim.Send("mains restore");
}

TEST_F(LiveServiceTest, AReturnOrSpaceAsTheCountdownComesUpNeitherHidesNorRefuses) {
    m_sim.Send("mains fail");
    ASSERT_TRUE(PumpUntil([&] { return CountdownShown(); }, 20000));
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == Countdown(); }))
        << "the countdown has the keyboard, so the keys reach it";
    Type({"Return", "space", "KP_Enter", "Escape"});
    PumpFor(1500);
    Screenshot("live_countdown_after_keys");
    EXPECT_TRUE(CountdownShown());
    EXPECT_FALSE(m_watcher.WaitFor(kItemShutdownRefused, 1, 0));
    EXPECT_FALSE(ServiceLogHas("countdown cancelled"));
    // The access key refuses, deliberately.
    const QString text = Countdown()->RefuseButton()->text();
    const qsizetype amp = text.indexOf('&');
    ASSERT_GE(amp, 0) << text.toStdString() << " has no access key";
    Type({"alt+" + text.mid(amp + 1, 1).toLower().toStdString()});
    EXPECT_TRUE(PumpUntil([&] { return m_watcher.WaitFor(kItemShutdownRefused, 1, 0); }));
    EXPECT_TRUE(PumpUntil([&] { return ServiceLogHas("countdown cancelled"); }, 10000));
    m_sim.Send("mains restore");
}

TEST_F(LiveServiceTest, TheTrayTellsOnBatteryAndTheTimeLeftAndBringsAHiddenCountdownBack) {
    QRect icon;
    ASSERT_TRUE(PumpUntil([&] { return !(icon = DockedIconArea()).isEmpty(); }, 15000));
    EXPECT_TRUE(PumpUntil([&] { return m_views.Tray()->ToolTip().startsWith("On mains"); }))
        << m_views.Tray()->ToolTip().toStdString();
    MainsFail();
    ASSERT_TRUE(PumpUntil([&] { return Countdown()->Progress()->value() >= 3; }, 10000));
    const std::string tip = m_views.Tray()->ToolTip().toStdString();
    EXPECT_EQ(tip.rfind("On battery", 0), 0u) << tip;
    EXPECT_NE(tip.find("\nShutdown in 00:5"), std::string::npos) << tip;
    // The tool tip as a person sees it, pointing at the icon.
    g_desktop->Run({"xdotool", "mousemove", std::to_string(icon.center().x()),
                    std::to_string(icon.center().y())});
    PumpFor(2500);
    Screenshot("live_tray_tooltip");

    Click(Countdown()->HideButton());
    ASSERT_TRUE(PumpUntil([&] { return !CountdownShown(); }));
    g_desktop->Run({"xdotool", "mousemove", std::to_string(icon.center().x()),
                    std::to_string(icon.center().y()), "click", "1"});
    ASSERT_TRUE(PumpUntil([&] { return CountdownShown(); })) << "a click on the icon";
    PumpFor(500);  // mapped again by the window manager before it is clicked

    Click(Countdown()->HideButton());
    ASSERT_TRUE(PumpUntil([&] { return !CountdownShown(); }));
    g_desktop->Run({"xdotool", "mousemove", std::to_string(icon.center().x()),
                    std::to_string(icon.center().y()), "click", "3"});
    ASSERT_TRUE(PumpUntil([&] { return m_views.TrayMenu()->isVisible(); }));
    ASSERT_TRUE(m_views.CountdownAction()->isVisible());
    Screenshot("live_tray_menu_countdown");
    const QRect item = m_views.TrayMenu()->actionGeometry(m_views.CountdownAction());
    const QPoint at = m_views.TrayMenu()->mapToGlobal(item.center());
    g_desktop->Run(
        {"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    ASSERT_TRUE(PumpUntil([&] { return CountdownShown(); })) << "the tray's menu";
    EXPECT_FALSE(ServiceLogHas("countdown cancelled"));
    m_sim.Send("mains restore");
    ASSERT_TRUE(PumpUntil([&] { return !CountdownShown(); }, 20000));
    EXPECT_FALSE(m_views.CountdownAction()->isVisible());
}

TEST_F(LiveServiceTest, TheMainsReturnWithdrawsTheFailuresNotificationAndTheCountdowns) {
    MainsFail();
    // The failure's pop-up warning and the countdown.
    ASSERT_TRUE(PumpUntil([&] { return Displayed() == 2; }, 10000)) << Displayed();
    Screenshot("live_notifications_mains_failed");
    m_sim.Send("mains restore");
    ASSERT_TRUE(PumpUntil([&] { return !CountdownShown(); }, 20000));
    // What is left is the return's own line.
    ASSERT_TRUE(PumpUntil([&] { return Displayed() == 1; }, 10000)) << Displayed();
    Screenshot("live_notifications_mains_returned");
}

TEST_F(LiveServiceTest, AKilledServiceShowsInTheTrayWithinSecondsAndItsCountdownEnds) {
    MainsFail();
    m_service->Signal(SIGKILL);
    ASSERT_NE(m_service->Wait(5000), -1);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(PumpUntil([&] { return !m_agent->Power().ServiceRunning(); }, 5000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(m_views.Tray()->ToolTip().toStdString(), "The monitoring service is not running");
    EXPECT_TRUE(PumpUntil([&] { return !CountdownShown(); }));
    PumpFor(500);
    Screenshot("live_service_killed");
    m_service.reset();
}

TEST_F(LiveServiceTest, AHungServiceShowsInTheTrayAsNotAnsweringUntilItGoesOn) {
    ASSERT_TRUE(PumpUntil([&] { return m_views.Tray()->ToolTip().startsWith("On mains"); }))
        << m_views.Tray()->ToolTip().toStdString();
    m_service->Signal(SIGSTOP);
    EXPECT_TRUE(PumpUntil(
        [&] {
            return m_views.Tray()->ToolTip() == "The monitoring service does not answer" &&
                   std::strcmp(m_agent->Power().IconName(), kTrayIconDisconnected) == 0;
        },
        7000))
        << m_views.Tray()->ToolTip().toStdString();
    EXPECT_TRUE(m_agent->Power().ServiceRunning());  // its marker is held
    m_service->Signal(SIGCONT);
    EXPECT_TRUE(PumpUntil([&] { return m_views.Tray()->ToolTip().startsWith("On mains"); }, 15000))
        << m_views.Tray()->ToolTip().toStdString();
    EXPECT_STREQ(m_agent->Power().IconName(), kTrayIconConnected);
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<TempDir> config;
    std::unique_ptr<XSession> desktop = StartDesktop(argc, argv, config, true);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
