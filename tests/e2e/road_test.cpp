// Guards the road of one event through the real programs: upssim plays the
// UPS on a pseudo-terminal, AwService (with its warning engine and UPS
// module) watches it, Powerdown records its request. A mains failure is
// recorded in T_Event, warned into the result log and announced with 1810;
// its countdown is cancelled by the mains' return (1074); a countdown that
// runs out sends 770 to the UPS, which serves FSD to a NUT client before the
// power-off request is made, and a stop (SIGTERM) that comes during the
// sequence lets the power-off request through before the service ends; a
// stop that comes while an e-mail warning waits on a server that took the
// session and stopped answering ends the service cleanly at once. A
// service that starts on battery or with the UPS unreachable warns, records
// and counts down that crisis as any onset; one restarted during a crisis
// the run before warned of counts it down without warning anybody again,
// also when a member kept the channel over the restart. A
// MariaDB server that comes up after the service gets the events recorded
// once it is there. A flapping line's story reaches the journal once per
// warninterval with its counts, and no power-off step is held back.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "contracts/events.h"
#include "contracts/items.h"
#include "e2efixture.h"
#include "gwcomm/netfixture.h"
#include "gwcomm/nutdriverfixture.h"
#include "gwwarn/warnresultlog.h"
#include "latemariadb.h"
#include "ovdb/ovdb.h"
#include "ovwarn/peers.h"
#include "serviceonsim.h"

namespace {

using e2e::CHome;
using e2e::CProgram;
using e2e::Eventually;

constexpr const char* kUpsc = "/usr/bin/upsc";

using RoadTest = e2e::ServiceOnSimTest;
using e2e::HasText;

// A delay that is no number is not taken as 0 (which shut the computer down
// a second into a mains failure, and the UPS off with it): the countdown
// runs from the key's default of two minutes, and the watch log says why.
TEST_F(RoadTest, ADelayThatIsNoNumberCountsDownFromItsDefault) {
    std::string settings = Settings(1);
    const std::string delay = "isacfaildelaytime=1\n";
    settings.replace(settings.find(delay), delay.size(), "isacfaildelaytime=banana\n");
    m_home.Settings(settings);
    StartService();
    COvfDataGroup stored;
    m_watcher.GetData(stored);
    ASSERT_GE(stored.GetIndex(kItemIsAcFailDelayTime), 0);
    EXPECT_EQ(stored[kItemIsAcFailDelayTime].Get_UINT(), 2u) << "published as its default";
    EXPECT_NE(ReadText(m_home.File("service.out"))
                  .find("[CRISIS] isacfaildelaytime=banana is not a number (allowed: 1 to 999 "
                        "minutes); the default 2 is used instead"),
              std::string::npos)
        << ReadText(m_home.File("service.out"));

    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), 15000, mark));
    EXPECT_TRUE(Eventually(
        [&] { return ServiceLogHas("countdown of 120 s for event 1058 starts"); }, 5000));
    // A delay read as 0 runs out at the first tick, a second in.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_FALSE(FileExists(m_home.PowerFile())) << ReadText(m_home.PowerFile());
    EXPECT_TRUE(m_watcher.Items(kItemCmdUpsTurnOff, mark).empty())
        << "the UPS was told to turn off";
    m_sim.Send("mains restore");
    EXPECT_TRUE(Eventually([&] { return ServiceLogHas("countdown cancelled"); }, 15000));
    EXPECT_EQ(ReadText(m_home.File("ampwarden.ini")).find("isacfaildelaytime=banana") !=
                  std::string::npos,
              true)
        << "the user's line is kept";
    StopService();
}

TEST_F(RoadTest, AMainsFailureIsRecordedWarnedAndItsCountdownCancelledByTheMainsReturn) {
    m_home.Settings(Settings(1));
    StartService();
    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), 15000, mark));
    ASSERT_TRUE(Eventually(
        [&] { return !m_watcher.Items(kItemCountdownStartMainsFailed, mark).empty(); }, 5000))
        << "the countdown's start time is published";
    const auto countdownStart = e2e::Clock::now();
    EXPECT_TRUE(Eventually([&] { return EventRecorded(kEventMainsFailed); }, 5000));
    EXPECT_TRUE(Eventually([&] { return HasText(LogTexts(), "AC Fail"); }, 5000))
        << "the pop-up warning's result is in the log";
    EXPECT_EQ(LogTexts().front(), "Enable software");

    EXPECT_TRUE(
        Eventually([&] { return ServiceLogHas("countdown of 60 s for event 1058 starts"); }, 5000));
    m_sim.Send("mains restore");
    ASSERT_TRUE(m_watcher.WaitFor(
        kItemEventWarned, static_cast<int>(ClearingEventOf(kEventMainsFailed)), 15000, mark));
    EXPECT_TRUE(Eventually([&] { return ServiceLogHas("countdown cancelled"); }, 5000));
    EXPECT_LT(e2e::Clock::now() - countdownStart, std::chrono::seconds(50))
        << "cancelled well before its minute was up";
    EXPECT_FALSE(FileExists(m_home.PowerFile())) << ReadText(m_home.PowerFile());
    EXPECT_TRUE(m_watcher.Items(kItemCmdUpsTurnOff, mark).empty());
    StopService();
}

TEST_F(RoadTest, AColdStartOnBatteryIsWarnedAndARestartCountsItDownWithoutWarningAgain) {
    m_home.Settings(Settings(5));
    m_sim.Send("mains fail");
    ASSERT_TRUE(m_sim.WaitEvent("mains failed", 5000));
    // The service starts on battery, on a channel nobody held: nobody has
    // been told, so the failure is an event like any other.
    StartService();
    ASSERT_TRUE(m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), 15000))
        << ReadText(m_home.File("service.log"));
    ASSERT_TRUE(Eventually(
        [&] { return ServiceLogHas("countdown of 300 s for event 1058 starts"); }, 15000))
        << ReadText(m_home.File("service.log"));
    EXPECT_TRUE(Eventually([&] { return EventRecorded(kEventMainsFailed); }, 5000));
    EXPECT_TRUE(Eventually([&] { return HasText(LogTexts(), "AC Fail"); }, 5000));
    EXPECT_EQ(ReadText(m_home.File("state/warned-crises")), "1058\n");
    std::vector<COvfData> starts;
    ASSERT_TRUE(Eventually(
        [&] { return !(starts = m_watcher.Items(kItemCountdownStartMainsFailed)).empty(); }, 5000));
    const int startedAt = starts.front().Get_int();

    // Restarted while this test's member keeps the channel and its values:
    // the run before warned, so this one only counts down.
    StopService();
    const std::size_t mark = m_watcher.Mark();
    const std::size_t warnings = LogTexts().size();
    StartService();
    ASSERT_TRUE(Eventually(
        [&] { return !m_watcher.Items(kItemCountdownStartMainsFailed, mark).empty(); }, 15000))
        << ReadText(m_home.File("service.log"));
    EXPECT_EQ(m_watcher.Items(kItemCountdownStartMainsFailed, mark).front().Get_int(), startedAt)
        << "the second run counts from the first one's start";

    m_sim.Send("mains restore");
    const int restored = static_cast<int>(ClearingEventOf(kEventMainsFailed));
    ASSERT_TRUE(m_watcher.WaitFor(kItemEventWarned, restored, 15000, mark));
    EXPECT_TRUE(Eventually([&] { return ServiceLogHas("countdown cancelled"); }, 5000));
    EXPECT_TRUE(Eventually([&] { return EventRecorded(restored); }, 5000));
    EXPECT_TRUE(Eventually([&] { return HasText(LogTexts(), "AC Normal"); }, 5000));
    std::vector<int> warned;
    for (const COvfData& item : m_watcher.Items(kItemEventWarned, mark)) {
        warned.push_back(item.Get_int());
    }
    EXPECT_EQ(warned, std::vector<int>{restored}) << "the second run warned the return only";
    const std::vector<std::string> texts = LogTexts();
    EXPECT_EQ(std::count(texts.begin() + static_cast<long>(warnings), texts.end(), "AC Fail"), 0);
    EXPECT_EQ(ReadText(m_home.File("state/warned-crises")), "") << "over";
    EXPECT_FALSE(FileExists(m_home.PowerFile()));
    StopService();
}

TEST_F(RoadTest, AColdStartWithTheUpsUnreachableIsWarnedRecordedAndCountedDown) {
    // At boot the UPS's cable is out (or the UPS is off): the service warns
    // and records it, and counts down its comm-lost crisis from its start.
    m_home.Settings("[PORTS]\nCOM" + std::to_string(e2e::kCom) + "=" + m_sim.Path() +
                    "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(e2e::kCom) +
                    "\n[CRISIS]\niscommstop=1\niscommstoptime=1\n"
                    "[WARNING]\niswindow=1\nissound=0\nscantime=1\ncommstopdegree=1\n"
                    "[RECORD]\nisaffair=1\n");
    m_sim.Send("unplug");
    StartService(false);
    const int lost = static_cast<int>(kEventDisconnected);
    ASSERT_TRUE(m_watcher.WaitFor(kItemEventWarned, lost, 30000))
        << ReadText(m_home.File("service.log"));
    EXPECT_TRUE(
        Eventually([&] { return ServiceLogHas("countdown of 60 s for event 1065 starts"); }, 5000))
        << ReadText(m_home.File("service.log"));
    EXPECT_TRUE(Eventually([&] { return EventRecorded(lost); }, 5000));
    EXPECT_TRUE(Eventually([&] { return HasText(LogTexts(), "UPS Disconnected"); }, 5000));
    EXPECT_FALSE(ServiceLogHas("warned by the run before"));

    m_sim.Send("replug");
    ASSERT_TRUE(m_watcher.WaitFor(kItemEventWarned,
                                  static_cast<int>(ClearingEventOf(kEventDisconnected)), 30000));
    EXPECT_TRUE(Eventually([&] { return ServiceLogHas("countdown cancelled"); }, 5000));
    EXPECT_FALSE(FileExists(m_home.PowerFile()));
    StopService();
}

// The stop of a service whose e-mail warning waits on a server that took the
// message's data and then stopped answering: the worker's send is ended,
// never cancelled inside the mail library, and the service exits 0 within
// its stop time-out, well before the worker's own 10 s bound.
TEST_F(RoadTest, AStopWhileAnEmailWaitsOnAServerThatStoppedAnsweringEndsCleanlyAtOnce) {
    TempDir mail("stallmail");
    PythonPeer smtp("smtp_server.py", {mail.path(), "--stall"});
    ASSERT_GT(smtp.port(), 0);
    {
        COvDB db;
        ASSERT_EQ(db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                              m_home.File("gridwarden.mdb"))
                                 .c_str()),
                  1);
        ASSERT_NE(db.ExecuteSQL("insert into T_WarnDef(et_id, wt_id, wd_user, wd_target, "
                                "wd_desc, wd_memo, wd_userid, wd_active) values (1058, 3, "
                                "'admin', 'admin@example.org', 'AC Fail', 'The mains failed', "
                                "0, 1)"),
                  0);
    }
    // A time-out far beyond the worker's stop bound: only an ended send
    // lets the stop through in time.
    std::string settings = Settings(5);
    settings.insert(settings.find("[WARNING]\n") + 10,
                    "isemail=1\nsmtpaddr=127.0.0.1:" + std::to_string(smtp.port()) +
                        "\nsendemaill=ups@example.org\nisattestation=0\nsendtimeout=120\n");
    m_home.Settings(settings);
    StartService();
    m_sim.Send("mains fail");
    ASSERT_TRUE(Eventually([&] { return FileExists(mail.file("stalled")); }, 20000))
        << "the e-mail reached the server";
    const auto stop = e2e::Clock::now();
    m_service->Signal(SIGTERM);
    const int status = m_service->Wait(30000);
    const auto took = e2e::Clock::now() - stop;
    ASSERT_NE(status, -1) << "the service did not end on SIGTERM";
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_TRUE(Eventually([&] { return m_watcher.quits.load() == 1; }, 5000));
}

// The service as the secondary of another computer's UPS, served by NUT's
// upsd (with NUT's own driver on upssim's line): a low battery on battery,
// counted down to its power-off, has the service log out before the power-off
// request, so that the primary sees its secondary leave and need not wait
// out its HOSTSYNC. The power-off tool here is a stand-in that asks upsd
// for the clients logged in to the UPS, then runs the real tool.
TEST_F(RoadTest, AsASecondaryOfNutsUpsdTheServiceLogsOutBeforeThePowerOffRequest) {
    if (!nutdrv::Installed() || access(nutdrv::kUpsc, X_OK) != 0) {
        GTEST_SKIP() << "NUT's upsd, nutdrv_qx and upsc are not installed (nut-server, nut-client)";
    }
    nutdrv::NutDriver nut;
    ASSERT_TRUE(nut.Start(m_sim.Path(), "megatec", 1, 0,
                          "[monitor]\n password = code1234\n upsmon secondary\n"))
        << ReadText(nut.Dir() + "/upsd.log");
    const std::string clients = m_home.File("clients.txt");
    std::filesystem::remove(m_home.File("Powerdown"));
    gwnet::WriteFile(m_home.File("Powerdown"),
                     "#!/bin/sh\n" + std::string(nutdrv::kUpsc) + " -c " + nut.Target() + " > " +
                         clients + " 2>&1\nexec " + CHome::Bin() + "Powerdown \"$@\"\n",
                     0700);
    m_home.Settings("[CONFIG]\nlink=2\nip=127.0.0.1\nnetport=" + std::to_string(nut.Port()) +
                    "\nnetver=code1234\n[CRISIS]\nislowvolt=1\nislowvolttime=0\n"
                    "[WARNING]\niswindow=1\nissound=0\nscantime=1\n[RECORD]\nisaffair=1\n");
    StartService();
    const auto listed = [&] {
        return gwnet::RunOutput({nutdrv::kUpsc, "-c", nut.Target()}, m_home.File("upsc.out"));
    };
    ASSERT_TRUE(Eventually([&] { return listed().find("127.0.0.1") != std::string::npos; }, 10000))
        << "the service is logged in as a secondary: " << listed();

    m_sim.Send("mains fail");
    ASSERT_TRUE(m_sim.WaitEvent("mains failed", 5000));
    m_sim.Send("battery low");
    ASSERT_TRUE(Eventually([&] { return FileExists(m_home.PowerFile()); }, 40000))
        << ReadText(m_home.File("service.log"));
    EXPECT_NE(ReadText(m_home.PowerFile()).find("poweroff mode=2"), std::string::npos);
    ASSERT_TRUE(FileExists(clients)) << "the stand-in tool ran";
    EXPECT_EQ(ReadText(clients).find("127.0.0.1"), std::string::npos)
        << "still logged in at the power-off request: " << ReadText(clients);
    EXPECT_TRUE(ServiceLogHas("logged out of the remote UPS's server before the power-off"));
    StopService();
}

TEST_F(RoadTest, AMariaDbServerThatStartsAfterTheServiceGetsTheEventsOfTheWaitRecorded) {
    // At boot the machine's database server may come up after the service:
    // the UPS is watched meanwhile, each try says why it failed and when the
    // next comes, and a mains failure of the wait is recorded on the server
    // once it answers.
    if (!e2e::CLateMariaDb::Installed()) {
        GTEST_SKIP() << "no MariaDB server installed (package mariadb-server)";
    }
    TempDir dir{"latedb"};
    e2e::CLateMariaDb server(dir.path());
    ASSERT_TRUE(server.Make()) << ReadText(dir.file("install.log"))
                               << ReadText(dir.file("awdbinit.log"))
                               << ReadText(dir.file("mariadb.log"));
    m_home.Settings(Settings(5, "", "", server.Section()));
    StartService();
    ASSERT_TRUE(
        Eventually([&] { return ServiceLogHas("the database is tried again in 5 s"); }, 60000))
        << ReadText(m_home.File("service.out"));
    // The client's own reason, naming where it looked for the server.
    const std::string output = ReadText(m_home.File("service.out"));
    EXPECT_NE(output.find("connect database fail!"), std::string::npos) << output;
    EXPECT_NE(output.find(server.Socket()), std::string::npos) << output;
    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), 15000, mark));
    EXPECT_TRUE(Eventually(
        [&] { return ServiceLogHas("countdown of 300 s for event 1058 starts"); }, 5000));

    ASSERT_TRUE(server.Start()) << ReadText(dir.file("mariadb.log"));
    EXPECT_TRUE(Eventually(
        [&] {
            COvDB db;
            if (db.Connect(e2e::CLateMariaDb::kDatabase, server.Socket().c_str(),
                           e2e::CLateMariaDb::kUser, server.Password().c_str()) == 0 ||
                db.Open("select e_id from T_Event where et_id=1058") == 0) {
                return false;
            }
            db.MoveFirst();
            return db.IsEof() == 0;
        },
        90000))
        << "the mains failure is recorded on the server";
    // The warning engine tries every 5 s, the service itself after a pause
    // that doubles up to 60 s: a server that came up late (a loaded machine)
    // may be a whole pause away from the service's next try.
    EXPECT_TRUE(Eventually([&] { return ServiceLogHas("the database is there after"); }, 90000));
    m_sim.Send("mains restore");
    EXPECT_TRUE(Eventually([&] { return ServiceLogHas("countdown cancelled"); }, 15000));
    EXPECT_FALSE(FileExists(m_home.PowerFile()));
    StopService();
}

// The story lines of the journal (the service's standard error here): each
// with the count it stands for, 1 when it says none.
struct StoryLine {
    std::string text;
    int count = 1;
};

std::vector<StoryLine> StoryLines(const std::string& out) {
    static const std::regex counted(R"(^(.*) \((\d+) times since the last such line\)$)");
    std::vector<StoryLine> lines;
    std::istringstream in(ReadText(out));
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, counted)) {
            lines.push_back({m[1], std::stoi(m[2])});
        } else {
            lines.push_back({line, 1});
        }
    }
    return lines;
}

// How many times the lines that begin with prefix say it came, and how
// many such lines there are.
std::pair<int, int> Told(const std::vector<StoryLine>& lines, const std::string& prefix) {
    std::pair<int, int> told{0, 0};
    for (const StoryLine& line : lines) {
        if (line.text.rfind(prefix, 0) == 0) {
            told.first += line.count;
            ++told.second;
        }
    }
    return told;
}

int EventRows(const CHome& home, int event) {
    COvDB db;
    const std::string sql =
        "select count(*) as n from T_Event where et_id=" + std::to_string(event);
    if (db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.File("gridwarden.mdb"))
                       .c_str()) == 0 ||
        db.Open(sql.c_str()) == 0 || db.MoveFirst() == 0) {
        return -1;
    }
    return db.GetIntValue("n");
}

// The mains toggled every 100 ms, polled continuously, with no receivers
// (so that the journal holds the story alone): each kind of line of the
// failure is told once per warninterval with the count of the times since,
// every onset counted as T_Event has it, and the line's last state comes out
// within the interval after it settles. A low battery that follows is shut
// down on at once: its power-off steps are never held back, and what was
// held comes before them.
TEST_F(RoadTest, AFlappingLineIsToldInTheJournalOncePerIntervalAndHoldsNoPowerOffStepBack) {
    std::string settings =
        Settings(1, "", "", "affairmax=100000\n", "islowvolt=1\nislowvolttime=0\n");
    const std::string scan = "scantime=1\n";
    settings.replace(settings.find(scan), scan.size(), "scantime=0\nwarninterval=3\n");
    m_home.Settings(settings);
    {
        COvDB db;
        ASSERT_TRUE(db.Connect(
            ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + m_home.File("gridwarden.mdb"))
                .c_str()));
        ASSERT_TRUE(db.ExecuteSQL("delete from T_WarnDef"));
    }
    StartService();
    const std::string out = m_home.File("service.out");
    const std::string began = "event began: AC Fail";
    const std::string cleared = "event cleared: AC Normal";
    const std::string started = "countdown started for AC Fail";
    const std::string cancelled = "countdown for AC Fail cancelled";
    for (int pair = 0; pair < 40; ++pair) {
        m_sim.Send("mains fail");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_sim.Send("mains restore");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const int normal = static_cast<int>(ClearingEventOf(kEventMainsFailed));
    // Settled on mains: within the interval, every onset is told.
    ASSERT_TRUE(Eventually(
        [&] {
            const auto lines = StoryLines(out);
            const int fails = EventRows(m_home, kEventMainsFailed);
            return fails > 0 && Told(lines, began).first == fails &&
                   Told(lines, cleared).first == EventRows(m_home, normal) &&
                   Told(lines, started).first == Told(lines, cancelled).first;
        },
        10000))
        << ReadText(out);
    const std::vector<StoryLine> settled = StoryLines(out);
    const int fails = Told(settled, began).first;
    EXPECT_GE(fails, 20) << "the toggles were seen";
    EXPECT_GT(Told(settled, started).first, 0);
    int written = 0;
    for (const std::string& prefix : {began, cleared, started, cancelled}) {
        // The first at once, then one an interval: the flapping took 8 s.
        EXPECT_LE(Told(settled, prefix).second, 6) << prefix << "\n" << ReadText(out);
        written += Told(settled, prefix).second;
    }
    EXPECT_LT(written, fails) << "fewer lines than onsets";

    // Flapping again, then the battery runs low on battery.
    for (int pair = 0; pair < 5; ++pair) {
        m_sim.Send("mains fail");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_sim.Send("mains restore");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m_sim.Send("mains fail");
    std::this_thread::sleep_for(std::chrono::seconds(1));  // deliberate: the failure is seen
    m_sim.Send("battery low");
    ASSERT_TRUE(Eventually([&] { return FileExists(m_home.PowerFile()); }, 30000)) << ReadText(out);
    const std::vector<StoryLine> lines = StoryLines(out);
    std::size_t ranOut = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text.rfind("countdown for Battery Voltage Low ran out", 0) == 0) {
            ranOut = i;
            break;
        }
    }
    ASSERT_LT(ranOut, lines.size()) << ReadText(out);
    const std::vector<StoryLine> before(lines.begin(), lines.begin() + ranOut);
    EXPECT_GT(EventRows(m_home, kEventMainsFailed), fails);
    EXPECT_EQ(Told(before, began).first, EventRows(m_home, kEventMainsFailed))
        << "nothing of the failure held back past it";
    EXPECT_EQ(Told(before, cleared).first, EventRows(m_home, normal));
    m_service->Signal(SIGTERM);
    EXPECT_NE(m_service->Wait(30000), -1);
}

TEST_F(RoadTest, ACountdownThatRunsOutTurnsTheUpsOffAndRequestsThePowerOffBeforeAStopEndsIt) {
    if (access(kUpsc, X_OK) != 0) {
        GTEST_SKIP() << "NUT's upsc is not installed (package nut-client)";
    }
    const int port = gwnet::FreePort();
    // A stand-in application closer that takes 3 s: the stop comes while the
    // sequence waits for it and dispatches the service's messages.
    std::error_code error;
    std::filesystem::create_symlink(CHome::Bin() + "awservice_sequencehelper",
                                    m_home.File("closent"), error);
    // The low battery that follows the mains failure is acted on at the
    // countdown's first tick.
    m_home.Settings(
        Settings(1, "isnetcontrol=1\nloadver=code1234\nnetport=" + std::to_string(port) + "\n",
                 "Issavefile=1\n", "[NETWORK]\nlisten=127.0.0.1\nanonymous=1\n",
                 "islowvolt=1\nislowvolttime=0\n"));
    StartService();

    // A NUT client polls the status this computer serves.
    std::atomic<bool> polling{true};
    std::atomic<bool> fsdSeen{false};
    std::atomic<bool> fsdBeforePower{false};
    std::thread monitor([&] {
        const std::string target = "ups@127.0.0.1:" + std::to_string(port);
        while (polling && !fsdSeen) {
            const std::string status =
                gwnet::RunOutput({kUpsc, target, "ups.status"}, m_home.File("upsc.out"));
            if (status.find("FSD") != std::string::npos) {
                fsdBeforePower = !FileExists(m_home.PowerFile());
                fsdSeen = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), 15000, mark));
    EXPECT_TRUE(Eventually(
        [&] { return !m_watcher.Items(kItemCountdownStartMainsFailed, mark).empty(); }, 5000));
    m_sim.Send("battery low");
    // The low battery's countdown runs out; then the closer starts.
    ASSERT_TRUE(Eventually([&] { return FileExists(m_home.File("steps.txt")); }, 30000))
        << ReadText(m_home.File("service.out"));
    m_service->Signal(SIGTERM);

    EXPECT_TRUE(m_sim.WaitEvent("shutdown in", 20000)) << "770 reached the UPS as its turn-off";
    ASSERT_TRUE(Eventually([&] { return FileExists(m_home.PowerFile()); }, 30000));
    EXPECT_NE(ReadText(m_home.PowerFile()).find("poweroff mode=2"), std::string::npos);
    const int status = m_service->Wait(30000);
    ASSERT_NE(status, -1) << "the service did not end after the sequence";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(Eventually([&] { return m_watcher.quits.load() == 1; }, 5000));
    EXPECT_TRUE(m_watcher.powerBeforeQuit.load()) << "the stop waited for the power-off request";
    EXPECT_NE(ReadText(m_home.File("steps.txt")).find("closent-end"), std::string::npos);

    EXPECT_TRUE(Eventually([&] { return fsdSeen.load(); }, 10000));
    polling = false;
    monitor.join();
    EXPECT_TRUE(fsdBeforePower.load()) << "monitoring computers saw FSD before the power-off";
    const std::vector<std::string> texts = LogTexts();
    EXPECT_TRUE(HasText(texts, "Shutdown UPS"));
    EXPECT_TRUE(HasText(texts, "Shutting down the system"));
    EXPECT_EQ(texts.back(), "Log out software");
}

}  // namespace
