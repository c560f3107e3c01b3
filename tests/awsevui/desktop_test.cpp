// Guards the agent's windows as a person meets them: real windows on a
// desktop of the test's own (Xvfb, openbox, a tray, a notification server
// on a private session bus). The countdown window after a crisis event,
// its text and progress read back and its refusal clicked, reaching the
// service's crisis manager as 1084; the pop-up, warning log and About
// windows; the tray icon and its menu; the countdown's notification, whose
// action chosen on a real notification server refuses the shutdown, and a
// server that hangs; the message an outsider's agent gives. Each window's
// screenshot is saved under screenshots/ of the build tree for a person to
// look at.
#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>

#include "awservice/crisismanager.h"
#include "awsevui/agentcommands.h"
#include "awsevui/agentdlg.h"
#include "awsevui/agentstrings.h"
#include "awsevui/agentviews.h"
#include "awsevui/countdowndlg.h"
#include "awsevui/desktopnotifier.h"
#include "awsevui/warnlistdlg.h"
#include "contracts/channels.h"
#include "contracts/items.h"
#include "desktopfixture.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/sharedaccess.h"
#include "support/stranger.h"
#include "support/xsession.h"

namespace {

using namespace agenttest;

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
    ASSERT_TRUE(PumpUntil([&] {
        return m_views.PopupWindow() != nullptr && m_views.PopupWindow()->isVisible() &&
               m_views.CountdownWindow() != nullptr && m_views.CountdownWindow()->isVisible();
    }));
    ASSERT_EQ(m_views.PopupWindow()->List()->topLevelItemCount(), 1);
    EXPECT_EQ(m_views.PopupWindow()->List()->topLevelItem(0)->text(0).toStdString(), "Error");
    Click(m_views.CountdownWindow()->HideButton());  // the countdown of 1057 out of the way
    ASSERT_TRUE(PumpUntil([&] { return !m_views.CountdownWindow()->isVisible(); }));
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
    // Docked: the X server shows the icon's window in the tray's panel (on a
    // busy machine some time after the tray announced itself).
    QRect icon;
    ASSERT_TRUE(PumpUntil([&] { return !(icon = DockedIconArea()).isEmpty(); }, 15000))
        << "the icon is not in the tray's panel";
    Screenshot("tray");
    g_desktop->Run({"xdotool", "mousemove", std::to_string(icon.center().x()),
                    std::to_string(icon.center().y()), "click", "3"});
    ASSERT_TRUE(PumpUntil([&] { return m_views.TrayMenu()->isVisible(); }));
    Screenshot("traymenu");
    QStringList items;
    for (QAction* a : m_views.TrayMenu()->actions()) {
        if (!a->isSeparator() && a->isVisible()) {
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

TEST_F(DesktopTest, TheCountdownNotificationsActionStopsTheServicesCountdown) {
    ServiceWindow serviceWindow;
    CCrisisManager service(&serviceWindow);
    ASSERT_NE(service.InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 0);
    auto agent = OpenAgent(true);
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1057));
    ASSERT_TRUE(PumpUntil([&] { return service.GetCurrentEvent() == 1057; }));
    // The pop-up warning of the event and, below it, the countdown with its action.
    ASSERT_TRUE(PumpUntil([&] {
        return agent->Notifier()->CountdownId() != 0 && agent->Notifier()->AnsweredCount() >= 2 &&
               g_desktop->Output({"dunstctl", "count", "displayed"}) == "2\n";
    }));
    Screenshot("notification");
    // The server's context menu lists the actions of what it shows; the
    // user picks the countdown's refusal by its label (main() makes dunst's
    // menu program one that picks it).
    ASSERT_EQ(g_desktop->Run({"dunstctl", "context"}), 0);

    ASSERT_TRUE(PumpUntil([&] { return m_peer.WaitFor(kItemShutdownRefused, 1, 0); }));
    ASSERT_TRUE(PumpUntil([&] { return service.GetCurrentEvent() == -1; }));
    ASSERT_TRUE(PumpUntil([&] {
        return std::find(serviceWindow.messages.begin(), serviceWindow.messages.end(), 6024u) !=
               serviceWindow.messages.end();
    })) << "the service's countdown is cancelled";
    ASSERT_TRUE(PumpUntil([&] { return !m_views.CountdownWindow()->isVisible(); }));
    ASSERT_TRUE(PumpUntil([&] {
        return g_desktop->Output({"dunstctl", "count", "displayed"}) == "1\n";
    })) << "the warning stays; only the countdown's notification goes";
    EXPECT_EQ(agent->Notifier()->CountdownId(), 0u);
}

// Resumes a paused notification server however the test ends.
struct ResumeNotifications {
    ~ResumeNotifications() { g_desktop->ResumeNotifications(); }
};

TEST_F(DesktopTest, ANotificationServerThatNeverAnswersDelaysNothing) {
    ASSERT_TRUE(PumpUntil([&] {
        return g_desktop->Run({"dunstctl", "count", "displayed"}) == 0;
    })) << "the server runs";
    g_desktop->PauseNotifications();  // keeps its name on the bus, answers nothing
    ResumeNotifications resume;
    auto agent = OpenAgent(true);
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1057));
    ASSERT_TRUE(PumpUntil([&] {
        return m_views.CountdownWindow() != nullptr && m_views.CountdownWindow()->isVisible() &&
               m_views.PopupWindow() != nullptr && m_views.PopupWindow()->isVisible() &&
               m_views.CountdownWindow()->Progress()->value() >= 2;
    })) << "the windows do not wait for the server";
    EXPECT_TRUE(agent->Notifier()->Available()) << "no answer yet";
    ASSERT_TRUE(PumpUntil([&] { return !agent->Notifier()->Available(); }, 20000))
        << "the wait for an answer is bounded";
    const int progress = m_views.CountdownWindow()->Progress()->value();
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1057));  // the next warning does not wait either
    ASSERT_TRUE(PumpUntil([&] {
        return agent->Popup().RowCount() == 2 &&
               m_views.CountdownWindow()->Progress()->value() > progress;
    }));
    EXPECT_EQ(agent->Notifier()->AnsweredCount(), 0);
}

// The real program started by a local user outside the channel's group: the
// channel is the service's (root's; of the group "ampwarden" when that
// exists, else mode 0600), the user is uid 65534 in no group. The agent
// says in a window and in its log why it shows nothing and how to fix it.
TEST_F(DesktopTest, AnOutsidersAgentSaysWhichGroupItNeeds) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    UseOwnNamespace("aw_outsider_");
    Peer service;
    ASSERT_TRUE(service.Join(kMainChannelName));
    TempDir runtime("outsider");
    ASSERT_TRUE(runtime.ok());
    for (const std::string& path : {m_home->path(), runtime.path()}) {
        ASSERT_EQ(chmod(path.c_str(), 01777), 0);
    }
    ASSERT_EQ(chmod(m_home->file("gridwarden.mdb").c_str(), 0666), 0);
    ASSERT_EQ(chmod(m_home->file("ampwarden.ini").c_str(), 0644), 0);

    std::vector<std::string> env = g_desktop->Env();
    env.push_back("AMPWARDEN_RUNTIME_DIR=" + runtime.path());
    env.push_back("HOME=" + runtime.path());
    env.push_back("XDG_SESSION_ID=outsider");
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const std::string program = BuildBinDir() + "AwSevUI";
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(err[1], 2);
        close(err[0]);
        if (setgroups(0, nullptr) == 0 &&
            setresgid(kStrangerUid, kStrangerUid, kStrangerUid) == 0 &&
            setresuid(kStrangerUid, kStrangerUid, kStrangerUid) == 0) {
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            execve(program.c_str(), argv, envp.data());
        }
        _exit(127);
    }
    close(err[1]);
    // Its log, until the line of the failed join is whole.
    std::string log;
    const std::string failed = "local message engine init fail!: ";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        const size_t at = log.find(failed);
        if (at != std::string::npos && log.find("log in again", at) != std::string::npos) {
            break;
        }
        pollfd p{err[0], POLLIN, 0};
        char buffer[1024];
        if (poll(&p, 1, 200) > 0) {
            const ssize_t n = read(err[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            log.append(buffer, static_cast<size_t>(n));
        }
    }
    // Its message box, as the user sees it.
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        shown =
            g_desktop->Run({"xdotool", "search", "--onlyvisible", "--name", "^Ampwarden$"}) == 0;
        PumpFor(100);
    }
    if (shown) {
        Screenshot("outsider");
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(err[0]);

    EXPECT_TRUE(shown) << "no message box";
    const passwd* nobody = getpwuid(kStrangerUid);
    const std::string name = nobody != nullptr ? nobody->pw_name : std::to_string(kStrangerUid);
    gid_t group = 0;
    const std::vector<std::string> expected =
        FindAccessGroup(&group)
            ? std::vector<std::string>{"The account " + name +
                                           " is not a member of the group \"ampwarden\"",
                                       "sudo usermod -aG ampwarden " + name}
            : std::vector<std::string>{"belongs to the group \"ampwarden\" when that group exists",
                                       "sudo groupadd --system ampwarden",
                                       "sudo usermod -aG ampwarden " + name + ")"};
    for (const std::string& words : expected) {
        EXPECT_NE(log.find(words), std::string::npos) << words << "\n--- its log:\n" << log;
    }
}

// "&Help..." with an opener that fails says why, in the opener's words.
TEST_F(DesktopTest, HelpSaysWhyTheOpenerFailed) {
    auto agent = OpenAgent();
    TempDir bin("bin");
    WriteText(bin.file("xdg-open"), "#!/bin/sh\nexit 3\n");
    chmod(bin.file("xdg-open").c_str(), 0755);
    ASSERT_EQ(mkdir(m_home->file("help").c_str(), 0755), 0);
    WriteText(m_home->file("help/index.html"), "<html></html>");
    const std::string path = std::getenv("PATH");
    setenv("PATH", (bin.path() + ":" + path).c_str(), 1);
    agent->OnCommand(kCmdHelp);
    QMessageBox* box = nullptr;
    const bool shown = PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "AgentMessage" && w->isVisible()) {
                box = qobject_cast<QMessageBox*>(w);
            }
        }
        return box != nullptr;
    });
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(shown);
    const std::string text = box->text().toStdString();
    EXPECT_NE(text.find("help/index.html"), std::string::npos) << text;
    EXPECT_NE(text.find("There is no application associated"), std::string::npos) << text;
    Screenshot("help_failed");
    box->close();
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
    std::unique_ptr<TempDir> config;
    std::unique_ptr<XSession> desktop = StartDesktop(argc, argv, config, false);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    return result;
}
