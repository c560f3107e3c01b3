// Guards the agent's windows as a person meets them: real windows on a
// desktop of the test's own (Xvfb, openbox, a tray, a notification server
// on a private session bus). The countdown window after a crisis event,
// its text and progress read back and its refusal clicked, reaching the
// service's crisis manager as 1084; the pop-up, warning log and About
// windows; the tray icon and its menu; the countdown's notification and its
// refusal from the notification server. Each window's screenshot is saved
// under screenshots/ of the build tree for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <cstring>

#include "agentfixture.h"
#include "awservice/crisismanager.h"
#include "awsevui/agentcommands.h"
#include "awsevui/agentdlg.h"
#include "awsevui/agentviews.h"
#include "awsevui/countdowndlg.h"
#include "awsevui/desktopnotifier.h"
#include "awsevui/warnlistdlg.h"
#include "contracts/items.h"
#include "gwwarn/warnresultlog.h"
#include "support/xsession.h"

namespace {

using namespace agenttest;

XSession* g_desktop = nullptr;

void Screenshot(const char* name) {
    QDir().mkpath(AW_SCREENSHOT_DIR);
    PumpFor(400);  // let the window manager place and paint
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    shot.save(QString(AW_SCREENSHOT_DIR) + "/" + name + ".png");
}

// A real click through the X server at a widget's centre.
void Click(QWidget* w, int button = 1) {
    const QPoint at = w->mapToGlobal(w->rect().center());
    g_desktop->Run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click",
                    std::to_string(button)});
}

// The service's side: its receiver on a window that records the messages.
class ServiceWindow : public COvMsgWindow {
public:
    std::vector<UINT> messages;

protected:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        messages.push_back(msg);
        return COvMsgWindow::WindowProc(msg, w, l);
    }
};

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_desktop, nullptr);
        ASSERT_TRUE(g_desktop->ok());
        m_home = std::make_unique<AgentHome>(std::vector<Definition>{
            {1057, 6, "alice", "2", "Battery voltage low: save your work"}});
        ASSERT_TRUE(m_home->ready());
        WriteText(
            m_home->file("ampwarden.ini"),
            "[WARNING]\niswindow=1\nissound=0\nnetmsgport=0\n[ABOUT]\nversion=Ampwarden "
            "0.1\nCompanyName=The Ampwarden developers\nCompanyEmail=support@example.com\n"
            "CompanyService=www.example.com\nCopyright=Copyright (C) the Ampwarden developers\n");
        // The artwork of the build tree.
        g_desktop->Run(
            {"cp", "-r", BuildBinDir() + "icons", BuildBinDir() + "logo.gif", m_home->path()});
        ASSERT_TRUE(m_peer.Join(m_channel));
        COvfDataGroup settings;
        settings.Add(1, kItemIsLowVolt);
        settings.Add(30, kItemIsLowVoltTime);  // seconds
        ASSERT_TRUE(m_peer.SendMsg(settings, 0));
    }
    std::unique_ptr<CAgentDlg> OpenAgent(bool notifications = false) {
        CAgentDlg::Options options;
        options.channel = m_channel;
        options.countdownTickMs = 150;
        options.notifications = notifications;
        auto agent = std::make_unique<CAgentDlg>(m_views, options);
        m_views.Attach(*agent);
        agent->Open();
        return agent;
    }

    std::string m_channel = TestChannel();
    std::unique_ptr<AgentHome> m_home;
    Peer m_peer;
    CAgentViews m_views;
};

TEST_F(DesktopTest, TheCountdownWindowShowsOnTopAndItsRefusalStopsTheService) {
    ServiceWindow serviceWindow;
    CCrisisManager service(&serviceWindow);
    ASSERT_NE(service.InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 0);
    auto agent = OpenAgent();

    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1057));  // as the warning engine announces it
    ASSERT_TRUE(PumpUntil([&] { return service.GetCurrentEvent() == 1057; }));
    ASSERT_TRUE(PumpUntil([&] {
        return m_views.CountdownWindow() != nullptr && m_views.CountdownWindow()->isVisible() &&
               m_views.CountdownWindow()->Progress()->value() >= 3;
    }));
    CCountdownDlg* window = m_views.CountdownWindow();
    const int progress = window->Progress()->value();
    EXPECT_EQ(window->Progress()->maximum(), 30);
    const std::string text = window->TextLine()->text().toStdString();
    EXPECT_EQ(text.find("System wiil be shutdown after "), text.find(']') + 1) << text;
    EXPECT_NE(text.find(std::to_string(30 - progress + 1) + " seconds"), std::string::npos)
        << text << " at progress " << progress;
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 40);
    EXPECT_GE(window->TextLine()->width(), window->TextLine()->sizeHint().width() - 2)
        << "the text line is not cut";
    Screenshot("countdown");

    Click(window->RefuseButton());  // through the X server, as a person clicks
    ASSERT_TRUE(PumpUntil([&] { return service.GetCurrentEvent() == -1; }));
    ASSERT_TRUE(PumpUntil([&] {
        return std::find(serviceWindow.messages.begin(), serviceWindow.messages.end(), 6024u) !=
               serviceWindow.messages.end();
    })) << "the service's countdown is cancelled";
    EXPECT_FALSE(window->isVisible());
}

TEST_F(DesktopTest, HideLeavesTheServicesCountdownRunning) {
    ServiceWindow serviceWindow;
    CCrisisManager service(&serviceWindow);
    ASSERT_NE(service.InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 0);
    auto agent = OpenAgent();
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1057));
    ASSERT_TRUE(PumpUntil([&] {
        return m_views.CountdownWindow() != nullptr && m_views.CountdownWindow()->isVisible();
    }));
    Click(m_views.CountdownWindow()->HideButton());
    ASSERT_TRUE(PumpUntil([&] { return !m_views.CountdownWindow()->isVisible(); }));
    PumpFor(500);
    EXPECT_EQ(service.GetCurrentEvent(), 1057);
    EXPECT_FALSE(m_peer.WaitFor(kItemShutdownRefused, 1, 100));
}

TEST_F(DesktopTest, PopupWarningLogAndAboutWindows) {
    CWarnResultLog log(m_home->file("Ampwarden.log"));
    ASSERT_EQ(log.Append(0, "From", "Enable software", ""), 1);
    ASSERT_EQ(log.Append(2, "User:bob ", "bob@example.com", "Email Send fail"), 1);
    ASSERT_EQ(log.Append(1, "User:carol ", "sound/acfail.wav", "Speaker Invalid data"), 1);
    std::string bad(CWarnResultLog::kRecordSize, '\0');
    std::memcpy(&bad[42], "caf\xE9 \x01 not UTF-8", 17);
    WriteText(m_home->file("Ampwarden.log"),
              ReadText(m_home->file("Ampwarden.log")) + bad + "tail");
    auto agent = OpenAgent();

    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1057));
    ASSERT_TRUE(PumpUntil(
        [&] { return m_views.PopupWindow() != nullptr && m_views.PopupWindow()->isVisible(); }));
    ASSERT_EQ(m_views.PopupWindow()->List()->topLevelItemCount(), 1);
    EXPECT_EQ(m_views.PopupWindow()->List()->topLevelItem(0)->text(0).toStdString(), "Error");
    if (m_views.CountdownWindow() != nullptr) {
        m_views.CountdownWindow()->hide();
    }
    Screenshot("popup");
    m_views.PopupWindow()->hide();

    agent->OnCommand(kCmdEventsDisplay);
    ASSERT_NE(m_views.WarningLogWindow(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_views.WarningLogWindow()->isVisible(); }));
    ASSERT_EQ(m_views.WarningLogWindow()->List()->topLevelItemCount(), 4);
    EXPECT_EQ(m_views.WarningLogWindow()->List()->topLevelItem(0)->text(1).toStdString(), "0004");
    EXPECT_EQ(m_views.WarningLogWindow()->List()->topLevelItem(3)->text(5).toStdString(),
              "caf\xEF\xBF\xBD \xEF\xBF\xBD not UTF-8");
    Screenshot("warninglog");
    m_views.WarningLogWindow()->hide();

    agent->OnCommand(kCmdAbout);
    ASSERT_NE(m_views.AboutWindow(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_views.AboutWindow()->isVisible(); }));
    Screenshot("about");
}

TEST_F(DesktopTest, TheTrayIconComesWithTheTrayAndItsMenuOpens) {
    auto agent = OpenAgent();
    EXPECT_FALSE(agent->TrayShown()) << "no tray yet";
    g_desktop->StartTray();
    ASSERT_TRUE(PumpUntil([&] { return m_views.Tray()->IsAdded(); }, 15000))
        << "the 2 s refresh adds the icon once a tray exists";
    ASSERT_TRUE(m_peer.Send(kItemDisconnected, 0));
    PumpFor(1500);
    const QRect icon = m_views.Tray()->TrayIcon()->geometry();
    ASSERT_FALSE(icon.isEmpty());
    g_desktop->Run({"xdotool", "mousemove", std::to_string(icon.center().x()),
                    std::to_string(icon.center().y()), "click", "3"});
    ASSERT_TRUE(PumpUntil([&] { return m_views.TrayMenu()->isVisible(); }));
    Screenshot("traymenu");
    QStringList items;
    for (QAction* a : m_views.TrayMenu()->actions()) {
        if (!a->isSeparator()) {
            items << a->text();
        }
    }
    EXPECT_EQ(items, (QStringList{"Start &Monitor...", "&Events display...", "&Help...",
                                  "&About...", "&Quit..."}));
    m_views.TrayMenu()->hide();
}

TEST_F(DesktopTest, TheCountdownGoesOutAsANotificationUntilItEnds) {
    ASSERT_FALSE(g_desktop->bus().empty());
    auto agent = OpenAgent(true);
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1057));
    ASSERT_TRUE(PumpUntil([&] { return agent->Notifier()->CountdownId() != 0; }));
    EXPECT_TRUE(agent->Notifier()->Available());
    PumpFor(500);
    Screenshot("notification");
    // The server shows it.
    int shown = -1;
    for (int i = 0; i < 50 && shown != 0; ++i) {
        shown = g_desktop->Run({"sh", "-c", "test \"$(dunstctl count displayed)\" -ge 1"});
        PumpFor(100);
    }
    EXPECT_EQ(shown, 0);
    // The countdown's end takes it away.
    agent->RefuseShutdown();
    ASSERT_TRUE(m_peer.WaitFor(kItemShutdownRefused, 1, 10000));
    ASSERT_TRUE(PumpUntil([&] { return agent->Notifier()->CountdownId() == 0; }));
}

TEST_F(DesktopTest, WithoutANotificationServerTheWindowsAloneAreUsed) {
    g_desktop->StopNotifications();
    auto agent = OpenAgent(true);
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1057));
    ASSERT_TRUE(PumpUntil([&] { return !agent->Notifier()->Available(); }));
    EXPECT_TRUE(m_views.CountdownWindow() != nullptr && m_views.CountdownWindow()->isVisible());
}

}  // namespace

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    }
    std::unique_ptr<XSession> desktop;
    std::unique_ptr<TempDir> config;
    if (listing) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
        // dunst's own configuration: the countdown's refusal is the action
        // its "dunstctl action" takes.
        config = std::make_unique<TempDir>("xdg");
        std::filesystem::create_directories(config->file("dunst"));
        WriteText(config->file("dunst/dunstrc"),
                  "[global]\n    font = Monospace 9\n[refuse]\n    appname = Ampwarden\n"
                  "    action_name = refuse\n");
        setenv("XDG_CONFIG_HOME", config->path().c_str(), 1);
        XSession::Options options;
        options.sessionBus = true;
        options.notifications = true;
        desktop = std::make_unique<XSession>(options);
        desktop->Use();
        g_desktop = desktop.get();
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    return result;
}
