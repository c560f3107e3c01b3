// Guards the session agent as its user meets it, with the real channel, the
// shipped database and a peer that plays the service and the warning
// engine: the countdown on start, on a late logon (replay) and when the
// service hands it back to an older crisis; the refusal reaching the
// service as 1084 while "Hide" sends nothing; warnings by event and channel;
// the items of the receipt table; the tray menu's commands; and that a
// missing database or a foreign log file leaves the agent going.
#include "awsevui/agentdlg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QUdpSocket>
#include <atomic>

#include "agentfixture.h"
#include "awservice/crisismanager.h"
#include "awservice/servicedlg.h"
#include "awsevui/agentcommands.h"
#include "awsevui/netmessagelistener.h"
#include "contracts/channels.h"
#include "contracts/items.h"
#include "crisis/powerattempt.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/runmarker.h"
#include "ovwarn/ovnetmsg.h"

namespace {

using namespace agenttest;

constexpr int kNow = 36000;  // 10:00:00, the tests' time of day

class AgentDlgTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApp(); }

    // Joins the peer and stores the crisis settings the service publishes.
    void StartPeer(const std::vector<std::pair<UINT, int>>& stored = {}) {
        ASSERT_TRUE(m_peer.Join(m_channel));
        COvfDataGroup settings;
        settings.Add(1, kItemIsAcFailDelay);
        settings.Add(2, kItemIsAcFailDelayTime);  // minutes
        settings.Add(1, kItemIsCommStop);
        settings.Add(5, kItemIsCommStopTime);
        for (const auto& [id, value] : stored) {
            settings.Add(value, id);
        }
        ASSERT_TRUE(m_peer.SendMsg(settings, 0));
    }
    // The service's crisis manager on the channel, at a time of day of the
    // test's choosing.
    void StartService() {
        m_service = std::make_unique<CCrisisManager>(nullptr);
        m_service->SetTimeOfDay([this] { return m_serviceTime.load(); });
        m_service->SetClock([this] { return m_serviceTime.load() * 1000LL; });
        ASSERT_NE(m_service->InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 0);
    }
    // The warning engine's 259 = event (0: a refusal, 1084) at timeOfDay;
    // returns once the service has told the owner of its countdown for the
    // n-th time.
    void ServiceEvent(int event, int timeOfDay, int n) {
        m_serviceTime = timeOfDay;
        if (event == 0) {
            ASSERT_TRUE(m_peer.Send(kItemShutdownRefused, 1));
        } else {
            ASSERT_TRUE(m_peer.Send(kItemEventWarned, event));
        }
        ASSERT_TRUE(PumpUntil([&] { return m_peer.Count(kItemCountdownOwner) >= n; }));
    }
    void WriteSettings(int netPort = 0, int isWindow = 1) {
        WriteText(m_home->file("ampwarden.ini"),
                  "[WARNING]\niswindow=" + std::to_string(isWindow) +
                      "\nissound=1\nsounddegree=1\nidletime=30\nnetmsgport=" +
                      std::to_string(netPort) + "\n");
    }
    std::unique_ptr<CAgentDlg> OpenAgent(int tickMs = 600000) {
        CAgentDlg::Options options;
        options.channel = m_channel;
        options.countdownTickMs = tickMs;
        options.notifications = false;
        options.netMessageAddress = QHostAddress::LocalHost;
        options.timeOfDay = [this] { return m_timeOfDay; };
        options.serviceRuns = [this] { return m_serviceRuns.load(); };
        options.serviceCheckMs = 50;
        auto dlg = std::make_unique<CAgentDlg>(m_view, options);
        dlg->Open();
        return dlg;
    }
    void Home(const std::vector<Definition>& definitions, bool database = true) {
        m_home = std::make_unique<AgentHome>(definitions, database);
        ASSERT_TRUE(m_home->ready());
        WriteSettings();
    }

    std::string m_channel = TestChannel();
    std::unique_ptr<AgentHome> m_home;
    Peer m_peer;
    RecordingView m_view;
    int m_timeOfDay = kNow;
    std::atomic<bool> m_serviceRuns{true};
    std::atomic<int> m_serviceTime{kNow};
    std::unique_ptr<CCrisisManager> m_service;
};

TEST_F(AgentDlgTest, ALateLogonSeesTheTimeLeftOfTheServicesCountdown) {
    Home({});
    StartPeer({{kItemCountdownStartMainsFailed, kNow - 40},
               {kItemCountdownOwner, 1058},
               {kItemEventWarned, 1058}});
    auto agent = OpenAgent();
    ASSERT_TRUE(PumpUntil([&] { return !m_view.opened.empty(); }));
    EXPECT_EQ(m_view.opened[0].seconds, 80);
    EXPECT_EQ(m_view.opened[0].event, 1058u);
    EXPECT_NE(m_view.opened[0].name, "no Event") << "the name comes from the catalogue";
    EXPECT_EQ(agent->CrisisManager()->CurrentEvent(), 1058);
}

TEST_F(AgentDlgTest, AReplayedCountdownThatIsOverIsNotShown) {
    Home({});
    StartPeer({{kItemCountdownStartMainsFailed, kNow - 3600},
               {kItemCountdownOwner, 1058},
               {kItemEventWarned, 1058}});
    auto agent = OpenAgent();
    PumpFor(300);
    EXPECT_TRUE(m_view.opened.empty());
}

TEST_F(AgentDlgTest, RefusalReachesTheServiceAs1084AndHideSendsNothing) {
    Home({});
    StartPeer();
    auto agent = OpenAgent(40);
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1058));
    ASSERT_TRUE(PumpUntil([&] { return m_view.ticks.size() >= 2; }));
    EXPECT_EQ(m_view.opened.at(0).seconds, 120);
    EXPECT_EQ(m_view.ticks[0].progress, 1);
    EXPECT_NE(m_view.ticks[0].text.find("System wiil be shutdown after 120 seconds"),
              std::string::npos)
        << m_view.ticks[0].text;
    EXPECT_EQ(m_view.trayAlerts, std::vector<bool>{true});

    agent->HideCountdown();
    EXPECT_EQ(m_view.hidden, 1);
    EXPECT_FALSE(m_peer.WaitFor(kItemShutdownRefused, 1, 300));
    EXPECT_NE(agent->Countdown().Current(), nullptr) << "hidden, still counting";

    agent->RefuseShutdown();
    EXPECT_EQ(m_view.closed, 1);
    EXPECT_TRUE(m_peer.WaitFor(kItemShutdownRefused, 1));
    EXPECT_EQ(agent->CrisisManager()->CurrentEvent(), -1);
    // A later change of the refused crisis's delay starts nothing, as in the service.
    ASSERT_TRUE(m_peer.Send(kItemIsAcFailDelayTime, 3));
    PumpFor(300);
    EXPECT_EQ(m_view.opened.size(), 1u);
}

TEST_F(AgentDlgTest, TheCountdownFollowsTheServiceWhenItHandsItBack) {
    Home({});
    StartPeer();
    StartService();
    auto agent = OpenAgent();
    ServiceEvent(1065, kNow - 60, 1);  // disconnected, 5 min
    ASSERT_TRUE(PumpUntil([&] { return m_view.opened.size() >= 2; }));
    // The agent began it on the event; the service's start time corrects it.
    EXPECT_EQ(m_view.opened[1].seconds, 240);
    EXPECT_EQ(m_view.opened[1].event, 1065u);
    ServiceEvent(1058, kNow, 2);  // mains failed, 2 min: ends sooner, takes it
    ASSERT_TRUE(PumpUntil([&] { return m_view.opened.back().event == 1058u; }));
    EXPECT_EQ(m_view.opened.back().seconds, 120);

    ServiceEvent(1074, kNow, 3);  // mains back: handed back
    ASSERT_TRUE(PumpUntil([&] { return m_view.opened.back().event == 1065u; }));
    EXPECT_EQ(m_view.opened.back().seconds, 240);
    EXPECT_EQ(agent->CrisisManager()->CurrentEvent(), 1065);
}

TEST_F(AgentDlgTest, TheServicesAnnouncementOfAStartShownAlreadyChangesNothing) {
    Home({});
    StartPeer();
    StartService();
    auto agent = OpenAgent();
    ServiceEvent(1058, kNow, 1);
    ASSERT_TRUE(PumpUntil([&] { return !m_view.opened.empty(); }));
    PumpFor(300);
    EXPECT_EQ(m_view.opened.size(), 1u);
}

// What happened on the channel while no agent ran: the service's crisis
// manager got these, each at its time of day (a refusal as event 0).
struct LateLogon {
    const char* name;
    std::vector<std::pair<int, int>> events;  // event, seconds before now
    UINT shown;                               // the countdown the agent shows, 0 none
    int seconds;
};

void PrintTo(const LateLogon& c, std::ostream* out) {
    *out << c.name;
}

class AgentLateLogonTest : public AgentDlgTest, public ::testing::WithParamInterface<LateLogon> {};

TEST_P(AgentLateLogonTest, AUserWhoLogsOnLaterSeesTheCountdownTheServiceRuns) {
    const LateLogon& c = GetParam();
    Home({});
    StartPeer();
    StartService();
    int published = 0;
    for (const auto& [event, before] : c.events) {
        ServiceEvent(event, kNow - before, ++published);
    }
    auto agent = OpenAgent();
    if (c.shown == 0) {
        PumpFor(300);
        EXPECT_TRUE(m_view.opened.empty());
        EXPECT_EQ(agent->CrisisManager()->CurrentEvent(), -1);
        return;
    }
    ASSERT_TRUE(PumpUntil([&] { return !m_view.opened.empty(); }));
    EXPECT_EQ(m_view.opened.size(), 1u);
    EXPECT_EQ(m_view.opened[0].event, c.shown);
    EXPECT_EQ(m_view.opened[0].seconds, c.seconds);
    EXPECT_EQ(agent->CrisisManager()->CurrentEvent(), static_cast<int>(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Channel, AgentLateLogonTest,
    ::testing::Values(
        // The last event warned of is a clearing event, yet the older crisis runs.
        LateLogon{"HandedBackToTheOlderCrisis", {{1065, 60}, {1058, 30}, {1074, 10}}, 1065, 240},
        // The last event is the newer crisis, yet the older one ends first and runs.
        LateLogon{"TheCountdownThatEndsFirstIsKept", {{1058, 30}, {1065, 10}}, 1058, 90},
        // The last event is a crisis still on, but its countdown was refused.
        LateLogon{"RefusedWhileNoAgentRan", {{1058, 30}, {0, 20}}, 0, 0},
        LateLogon{"Cleared", {{1058, 30}, {1074, 20}}, 0, 0},
        LateLogon{"Running", {{1058, 40}}, 1058, 80}),
    [](const ::testing::TestParamInfo<LateLogon>& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    UINT id;
    int value;
    bool ends;
    int reopenedSeconds;  // 0: none
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class AgentCountdownEndTest : public AgentDlgTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(AgentCountdownEndTest, SettingsAndOthersEndOrRestartTheCountdown) {
    const EndCase& c = GetParam();
    Home({});
    StartPeer();
    auto agent = OpenAgent();
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1058));
    ASSERT_TRUE(PumpUntil([&] { return m_view.opened.size() == 1; }));
    ASSERT_TRUE(m_peer.Send(c.id, c.value));
    if (c.ends) {
        ASSERT_TRUE(PumpUntil([&] { return m_view.closed == 1; }));
        EXPECT_EQ(agent->CrisisManager()->CurrentEvent(), -1);
    } else if (c.reopenedSeconds > 0) {
        ASSERT_TRUE(PumpUntil([&] { return m_view.opened.size() == 2; }));
        EXPECT_EQ(m_view.opened[1].seconds, c.reopenedSeconds);
    } else {
        PumpFor(300);
        EXPECT_EQ(m_view.closed, 0);
        EXPECT_EQ(m_view.opened.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentCountdownEndTest,
    ::testing::Values(EndCase{"ClearingEvent", kItemEventWarned, 1074, true, 0},
                      EndCase{"SwitchOff", kItemIsAcFailDelay, 0, true, 0},
                      EndCase{"RefusedElsewhere", kItemShutdownRefused, 1, true, 0},
                      EndCase{"DelayChanged", kItemIsAcFailDelayTime, 3, false, 180},
                      EndCase{"OtherSwitchOff", kItemIsCommStop, 0, false, 0},
                      EndCase{"OtherClearing", kItemEventWarned, 1081, false, 0}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(AgentDlgTest, TheServicesStopDuringACountdownEndsItAndSaysWhy) {
    // The real service window: its quit is what an agent meets when the
    // service is stopped (systemctl stop, a package upgrade).
    Home({});
    StartPeer();
    CServiceDlg::Options options;
    options.channel = m_channel;
    options.createComm = [] { return std::make_shared<int>(0); };
    options.createWarn = [] { return std::make_shared<int>(0); };
    CServiceDlg service(options);
    ASSERT_EQ(service.Open(), CServiceDlg::Opened::kComplete);
    auto agent = OpenAgent();
    ASSERT_TRUE(m_peer.Send(kItemMainsFailed, 1));
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1058));
    ASSERT_TRUE(PumpUntil([&] { return m_peer.WaitFor(kItemCountdownOwner, 1058, 0); }));
    ASSERT_TRUE(PumpUntil([&] { return !m_view.opened.empty(); }));
    const int closedBefore = m_view.closed;

    service.PostQuit();
    ASSERT_TRUE(PumpUntil([&] { return m_view.closed > closedBefore; }));
    EXPECT_EQ(agent->Countdown().Current(), nullptr);
    EXPECT_EQ(agent->CrisisManager()->CurrentEvent(), -1);
    ASSERT_TRUE(PumpUntil([&] { return agent->Popup().RowCount() == 1; }));
    EXPECT_NE(agent->Popup().Rows().at(0).text.find("The monitoring service stopped"),
              std::string::npos);

    // Told once: another quit with no countdown shown says nothing more.
    ASSERT_TRUE(m_peer.Send(kItemCmdQuit, 1));
    PumpFor(300);
    EXPECT_EQ(agent->Popup().RowCount(), 1);
}

TEST_F(AgentDlgTest, AQuitOfTheServiceAloneEndsTheCountdownToo) {
    Home({});
    StartPeer();
    auto agent = OpenAgent();
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1058));
    ASSERT_TRUE(PumpUntil([&] { return m_view.opened.size() == 1; }));
    ASSERT_TRUE(m_peer.Send(kItemCmdQuit, 1));
    ASSERT_TRUE(PumpUntil([&] { return m_view.closed == 1 && agent->Popup().RowCount() == 1; }));
    EXPECT_EQ(agent->CrisisManager()->CurrentEvent(), -1);
}

TEST_F(AgentDlgTest, AnEventWithASoundAndAPopupDefinitionGivesBoth) {
    Home({{1058, 4, "alice", "0", "acfail.wav"},
          {1058, 6, "alice", "1", "Mains power failed"},
          {1066, 4, "bob", "0", "test.wav"},
          {1060, 6, "carol", "2", "inactive", 0}});
    StartPeer({{kItemEventWarned, 1066}});  // replayed: not a condition, no sound
    auto agent = OpenAgent();
    ASSERT_EQ(agent->CrisisManager()->Definitions().Size(), 4u);
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1058));
    ASSERT_TRUE(PumpUntil([&] { return agent->Popup().RowCount() == 1; }));
    const WarnListRow row = agent->Popup().Rows().at(0);
    EXPECT_EQ(row.type, "Warning");
    EXPECT_EQ(row.number, "0001");
    EXPECT_EQ(row.from, "User:alice ");
    EXPECT_EQ(row.text, "Mains power failed");
    ASSERT_NE(agent->CrisisManager()->SoundWorker(), nullptr);
    ASSERT_TRUE(
        PumpUntil([&] { return agent->CrisisManager()->SoundWorker()->PlayedCount() == 1; }));
    PumpFor(200);
    EXPECT_EQ(agent->CrisisManager()->SoundWorker()->PlayedCount(), 1)
        << "the replayed 1066 played";

    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1060));  // inactive pop-up
    PumpFor(300);
    EXPECT_EQ(agent->Popup().RowCount(), 1);
}

void Put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void Put32(std::string& out, unsigned v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// A 16-bit stereo PCM wave file of the given samples at 8000 Hz.
std::string Wave(const std::string& samples) {
    std::string w = "RIFF";
    Put32(w, static_cast<unsigned>(36 + samples.size()));
    w += "WAVEfmt ";
    Put32(w, 16);
    Put16(w, 1);
    Put16(w, 2);
    Put32(w, 8000);
    Put32(w, 8000 * 4);
    Put16(w, 4);
    Put16(w, 16);
    w += "data";
    Put32(w, static_cast<unsigned>(samples.size()));
    return w + samples;
}

// HOME for the test's while (ALSA reads ~/.asoundrc), then back.
class UseHome {
public:
    explicit UseHome(const std::string& home) {
        const char* old = std::getenv("HOME");
        m_old = old != nullptr ? old : "";
        setenv("HOME", home.c_str(), 1);
    }
    ~UseHome() { setenv("HOME", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// The sound warnings play on this desktop through a real ALSA device that
// writes what it plays to a file: the wave's samples as often as the sound
// option says; a missing sound file is logged and the next still plays; the
// player is let go after the idle count.
TEST_F(AgentDlgTest, SoundWarningsPlayTheirFileAsOftenAsTheSoundOptionSays) {
    Home({{1058, 4, "alice", "0", "alarm.wav"}, {1065, 4, "alice", "0", "missing.wav"}});
    // ALSA keeps the configuration it read first for the process's life:
    // the same HOME each time the test runs in it.
    struct User {
        std::string path = "/tmp/aw_agentsound_" + std::to_string(getpid()) + "/";
        User() { std::filesystem::create_directories(path); }
        ~User() { std::filesystem::remove_all(path); }
        std::string file(const std::string& name) const { return path + name; }
    } user;
    UseHome home(user.path);
    WriteText(user.file(".asoundrc"),
              "pcm.awagent {\n  type file\n  slave.pcm \"null\"\n  file \"" +
                  user.file("played.raw") + "\"\n  format \"raw\"\n}\n");
    WriteText(m_home->file("ampwarden.ini"),
              "[WARNING]\niswindow=0\nissound=1\nsounddegree=3\nidletime=20\nnetmsgport=0\n"
              "sounddevice=awagent\n");
    std::string samples;
    for (unsigned i = 0; i < 3000; ++i) {
        Put16(samples, (i * 523) & 0xffff);
    }
    ASSERT_EQ(mkdir(m_home->file("sound").c_str(), 0755), 0);
    WriteText(m_home->file("sound/alarm.wav"), Wave(samples));
    StartPeer();
    auto agent = OpenAgent();
    CAgentSoundThreadProc* worker = agent->CrisisManager()->SoundWorker();
    ASSERT_NE(worker, nullptr);

    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1065));
    ASSERT_TRUE(PumpUntil([&] { return worker->PlayedCount() == 1; }));
    EXPECT_FALSE(FileExists(user.file("played.raw"))) << "nothing to play";
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1058));
    ASSERT_TRUE(PumpUntil([&] { return worker->PlayedCount() == 2; }));
    EXPECT_EQ(ReadText(user.file("played.raw")), samples + samples + samples);
    EXPECT_TRUE(PumpUntil([&] { return !worker->HoldsPlayer(); }))
        << "the player is let go after 20 idle passes";
}

TEST_F(AgentDlgTest, ThePopupWindowFollowsItsSwitch) {
    Home({{1058, 6, "alice", "0", "Mains power failed"}});
    StartPeer();
    auto agent = OpenAgent();
    ASSERT_TRUE(PumpUntil([&] { return agent->PopupExists(); }));
    COvfDataGroup off;
    off.Add(0, kItemIsWindow);
    off.Add(1, kItemCmdPopupSettings);
    ASSERT_TRUE(m_peer.SendMsg(off, 0));
    ASSERT_TRUE(PumpUntil([&] { return !agent->PopupExists(); }));
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1058));
    PumpFor(300);
    EXPECT_EQ(agent->Popup().RowCount(), 0);
    EXPECT_EQ(m_view.popupCreated, (std::vector<bool>{true, false}));
}

TEST_F(AgentDlgTest, TrayAboutResultsAndPowerReportsReachTheirPlaces) {
    Home({});
    StartPeer();
    auto agent = OpenAgent();
    ASSERT_TRUE(m_peer.Send(kItemDisconnected, 1));
    ASSERT_TRUE(m_peer.Send(kItemDisconnected, 0));
    ASSERT_TRUE(m_peer.Send(kItemCmdAbout, 1));
    ASSERT_TRUE(PumpUntil([&] { return m_view.trayIcons.size() == 2 && m_view.abouts == 1; }));
    EXPECT_EQ(m_view.trayIcons, (std::vector<std::string>{"tray_disconnected", "tray_connected"}));

    agent->OnCommand(kCmdEventsDisplay);
    ASSERT_TRUE(agent->WarningLogOpen());
    COvfDataGroup result;
    result.Add("User:alice ", kItemWarnResultFrom);
    result.Add("ups@example.com", kItemWarnResultText);
    result.Add(static_cast<short>(2), kItemWarnResultLevel);
    COvfData code;
    code.m_nID = kItemWarnResultCode;
    code.Set_BYTE(2);
    result.Add(code);
    COvfData channel;
    channel.m_nID = kItemWarnResultChannel;
    channel.Set_BYTE(2);
    result.Add(channel);
    result.Add(1, kItemWarnResult);
    ASSERT_TRUE(m_peer.SendMsg(result, 0));
    ASSERT_TRUE(PumpUntil([&] { return agent->WarningLog().RowCount() == 1; }));
    const WarnListRow row = agent->WarningLog().Rows().at(0);
    EXPECT_EQ(row.type, "Error");
    EXPECT_EQ(row.status, "Email Send fail");
    EXPECT_EQ(row.text, "ups@example.com");

    COvfDataGroup power;
    power.Add(PowerAttemptItem({2, PowerAction::kPowerOff, false, 30}));
    ASSERT_TRUE(m_peer.SendMsg(power, 0));
    ASSERT_TRUE(PumpUntil([&] { return agent->Popup().RowCount() == 1; }));
    EXPECT_EQ(agent->Popup().Rows().at(0).text,
              "The system refused power-off request 2; it is asked again in 30 seconds");
    EXPECT_EQ(agent->Popup().Rows().at(0).type, "Error");
}

TEST_F(AgentDlgTest, WithoutADatabaseTheCountdownStillShows) {
    Home({}, false);
    StartPeer();
    auto agent = OpenAgent();
    EXPECT_FALSE(agent->DatabaseOpen());
    ASSERT_FALSE(m_view.messages.empty());
    EXPECT_EQ(m_view.messages[0], "Open DataBase Fail!");
    EXPECT_EQ(agent->OpenState(), CAgentDlg::Opened::kComplete);
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1058));
    ASSERT_TRUE(PumpUntil([&] { return !m_view.opened.empty(); }));
    EXPECT_EQ(m_view.opened[0].name, "no Event");
}

TEST_F(AgentDlgTest, TheWarningLogListsClearsAfterTheQuestionAndSaysWhenItCannotOpen) {
    Home({});
    StartPeer();
    CWarnResultLog log(m_home->file("Ampwarden.log"));
    ASSERT_EQ(log.Append(0, "From", "Enable software", ""), 1);
    ASSERT_EQ(log.Append(2, "User:bob ", "pager", "BP Pager Send fail"), 1);
    auto agent = OpenAgent();
    agent->OnCommand(kCmdEventsDisplay);
    EXPECT_EQ(m_view.logShown, 1);
    ASSERT_EQ(agent->WarningLog().RowCount(), 2);
    EXPECT_EQ(agent->WarningLog().Rows()[0].number, "0002") << "file order, counted down";
    EXPECT_EQ(agent->WarningLog().Rows()[0].type, "Information");
    EXPECT_EQ(agent->WarningLog().Rows()[1].number, "0001");

    m_view.answer = false;
    agent->ClearWarningLog();
    EXPECT_EQ(m_view.questions.back(), "Are you sure delete all log?");
    EXPECT_EQ(ReadText(m_home->file("Ampwarden.log")).size(), 2 * CWarnResultLog::kRecordSize);
    m_view.answer = true;
    agent->ClearWarningLog();
    EXPECT_EQ(ReadText(m_home->file("Ampwarden.log")).size(), 0u);
    EXPECT_EQ(agent->WarningLog().RowCount(), 0);

    std::remove(m_home->file("Ampwarden.log").c_str());
    ASSERT_EQ(mkdir(m_home->file("Ampwarden.log").c_str(), 0700), 0);  // foreign: not a file
    agent->OnCommand(kCmdEventsDisplay);
    ASSERT_FALSE(m_view.messages.empty());
    EXPECT_EQ(m_view.messages.back(), "Open log error!");
}

TEST_F(AgentDlgTest, QuitAsksThenEndsTheServiceToo) {
    Home({});
    StartPeer();
    auto agent = OpenAgent();
    m_view.answer = false;
    agent->OnCommand(kCmdQuitAgent);
    EXPECT_FALSE(m_peer.WaitFor(kItemCmdQuit, 1, 300));
    m_view.answer = true;
    agent->OnCommand(kCmdQuitAgent);
    EXPECT_TRUE(m_peer.WaitFor(kItemCmdQuit, 1));
    EXPECT_EQ(m_view.quits, 1);
}

TEST_F(AgentDlgTest, HelpOpensTheManualWithTheDesktopOpener) {
    Home({});
    StartPeer();
    auto agent = OpenAgent();
    agent->OnCommand(kCmdHelp);
    ASSERT_FALSE(m_view.messages.empty());
    EXPECT_NE(m_view.messages.back().find("help/index.html"), std::string::npos);

    EXPECT_TRUE(m_view.documents.empty());

    // Once installed, the view opens it (and tells when the opener fails).
    ASSERT_EQ(mkdir(m_home->file("help").c_str(), 0755), 0);
    WriteText(m_home->file("help/index.html"), "<html></html>");
    const size_t before = m_view.messages.size();
    agent->OnCommand(kCmdHelp);
    EXPECT_EQ(m_view.documents, std::vector<std::string>{m_home->file("help/index.html")});
    EXPECT_EQ(m_view.messages.size(), before);
}

TEST_F(AgentDlgTest, ANetworkMessageBecomesAPopupLineNamingItsRealSender) {
    Home({});
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = probe.localPort();
    probe.close();
    WriteSettings(port, 0);
    StartPeer();
    auto agent = OpenAgent();
    ASSERT_NE(agent->NetMessages()->Port(), 0);
    COvNetMsg sender;
    ASSERT_EQ(sender.SendMsg("HostName:ups-room", "Mains failed in the UPS room", "127.0.0.1", 1),
              1);
    ASSERT_TRUE(PumpUntil([&] { return agent->Popup().RowCount() == 1; }));
    EXPECT_TRUE(agent->PopupExists()) << "made for the message though the pop-up switch is off";
    EXPECT_EQ(agent->Popup().Rows()[0].from, "HostName:ups-room [127.0.0.1]");
    EXPECT_EQ(agent->Popup().Rows()[0].text, "Mains failed in the UPS room");

    QUdpSocket garbage;
    garbage.writeDatagram(QByteArray("no zero bytes here"), QHostAddress::LocalHost, port);
    PumpFor(300);
    EXPECT_EQ(agent->Popup().RowCount(), 1);
}

// A sound file's name comes from a warning definition: the sound worker's
// line names it escaped, so that one with a line break forges no line.
TEST_F(AgentDlgTest, TheSoundWorkersLineNamesTheFileEscaped) {
    Home({{1065, 4, "alice", "0", "missing\n[forged] line.wav"}});
    StartPeer();
    auto agent = OpenAgent();
    CAgentSoundThreadProc* worker = agent->CrisisManager()->SoundWorker();
    ASSERT_NE(worker, nullptr);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(m_peer.Send(kItemEventWarned, 1065));
    const bool played = PumpUntil([&] { return worker->PlayedCount() == 1; });
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(played);
    EXPECT_NE(log.find("missing\\x0A[forged] line.wav"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n[forged]"), std::string::npos) << log;
}

// POWER isshowcase: the agent shows the documents list (appinfo) at its
// start, so that a user learns after the next logon what the application
// closer saved; without the switch it starts nothing.
TEST_F(AgentDlgTest, TheDocumentsListStartsWithTheAgentOnlyWhenIsshowcaseIsOn) {
    for (const int on : {0, 1}) {
        SCOPED_TRACE(on);
        m_home.reset();  // before the next one names itself the program directory
        Home({});
        const std::string started = m_home->file("appinfo-started");
        WriteText(m_home->file("appinfo"), "#!/bin/sh\necho \"$@\" > " + started + "\n");
        ASSERT_EQ(chmod(m_home->file("appinfo").c_str(), 0755), 0);
        WriteText(m_home->file("ampwarden.ini"),
                  "[POWER]\nisshowcase=" + std::to_string(on) + "\n");
        auto agent = OpenAgent();
        if (on == 1) {
            ASSERT_TRUE(PumpUntil([&] { return FileExists(started); }));
            EXPECT_EQ(ReadText(started), "\n") << "at logon, without --show";
        } else {
            PumpFor(500);
            EXPECT_FALSE(FileExists(started));
        }
    }
}

// The real program: a second agent in the same session ends at once and
// leaves the first one running (two would show every countdown twice).
TEST(AgentProgramTest, ASecondAgentInTheSameSessionEndsAtOnce) {
    UseOwnNamespace("aw_agent_twice_");
    ProgramHome home("agent_twice");
    TempDir runtime("agent_twice_run");
    ASSERT_TRUE(home.ok() && runtime.ok());
    setenv("AMPWARDEN_RUNTIME_DIR", runtime.path().c_str(), 1);
    setenv("XDG_SESSION_ID", "twice", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string program = BuildBinDir() + "AwSevUI";
    const std::string marker = CRunMarker::SessionName(kAgentMarker);
    auto start = [&](const std::string& err) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT, 0600);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    };
    const pid_t first = start(home.file("first.err"));
    ASSERT_GT(first, 0);
    const bool held = PumpUntil([&] { return CRunMarker::Exists(marker.c_str()); }, 20000);
    int status = 0;
    pid_t second = -1;
    bool secondEnded = false;
    if (held) {
        second = start(home.file("second.err"));
        secondEnded = second > 0 &&
                      PumpUntil([&] { return waitpid(second, &status, WNOHANG) == second; }, 20000);
    }
    const bool firstRuns = waitpid(first, nullptr, WNOHANG) == 0;
    kill(first, SIGTERM);
    waitpid(first, nullptr, 0);
    if (second > 0 && !secondEnded) {
        kill(second, SIGKILL);
        waitpid(second, nullptr, 0);
    }
    unsetenv("AMPWARDEN_RUNTIME_DIR");
    unsetenv("XDG_SESSION_ID");

    ASSERT_TRUE(held) << "the first agent holds no marker: " << ReadText(home.file("first.err"));
    ASSERT_TRUE(secondEnded) << "the second agent is still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(firstRuns) << "the first agent ended";
}

}  // namespace
