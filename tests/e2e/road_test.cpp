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
// service that starts during a mains failure counts it down without warning
// anybody again, also when a member kept the channel over the restart. A
// database that another program holds locked at start is waited for, and so
// is a MariaDB server that comes up after the service.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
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

namespace {

using e2e::CHome;
using e2e::CProgram;
using e2e::Eventually;

constexpr int kCom = 9;
constexpr const char* kUpsc = "/usr/bin/upsc";

// A member that watches the channel and notes, when the service's 2048
// comes, whether the power-off had been requested by then.
class CWatcher : public upssim::Peer {
public:
    std::string powerFile;
    std::atomic<int> quits{0};
    std::atomic<bool> powerBeforeQuit{false};
    void OnReceive(COvfDataGroup* group, UINT flags) override {
        if (group->GetIndex(kItemCmdQuit) >= 0) {
            powerBeforeQuit = FileExists(powerFile);
            ++quits;
        }
        upssim::Peer::OnReceive(group, flags);
    }
};

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_sim.Path().empty()) << "upssim did not start";
        m_watcher.powerFile = m_home.PowerFile();
        ASSERT_TRUE(m_watcher.Join("Global\\Ampwarden"));
    }

    // The UPS on the simulator, a mains-failure shutdown after that many
    // minutes that turns the UPS off, pop-up warnings, event recording;
    // extra lines go into CONFIG, CRISIS and POWER, tail after everything.
    std::string Settings(int delayMinutes, const std::string& config = "",
                         const std::string& power = "", const std::string& tail = "",
                         const std::string& crisis = "") const {
        return "[PORTS]\nCOM" + std::to_string(kCom) + "=" + m_sim.Path() +
               "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) + "\n" + config +
               "[CRISIS]\nisacfaildelay=1\nisacfaildelaytime=" + std::to_string(delayMinutes) +
               "\n" + crisis + "[POWER]\niscloseups=1\n" + power +
               "[WARNING]\niswindow=1\nissound=0\nscantime=1\n"
               "[RECORD]\nisaffair=1\n" +
               tail;
    }

    // The service, with its watch log in a file, until it found the UPS
    // (unless told not to wait).
    void StartService(bool waitForUps = true) {
        WriteText(m_home.File("AwService_OvDebug.ini"),
                  "[AwService.exe]\nLEVEL=200\nFILE_NAME=" + m_home.File("service.log") + "\n");
        m_service =
            std::make_unique<CProgram>("AwService", std::vector<std::string>{},
                                       std::vector<std::string>{}, m_home.File("service.out"));
        ASSERT_GT(m_service->Pid(), 0);
        if (!waitForUps) {
            return;
        }
        ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 0, 20000))
            << "the UPS was found: " << ReadText(m_home.File("service.out"));
    }

    bool ServiceLogHas(const std::string& text) const {
        return ReadText(m_home.File("service.log")).find(text) != std::string::npos;
    }

    std::vector<std::string> LogTexts() const {
        std::vector<std::string> texts;
        for (const auto& r : CWarnResultLog(m_home.File("Ampwarden.log")).Read()) {
            texts.push_back(r.text);
        }
        return texts;
    }

    bool EventRecorded(int event) {
        COvDB db;
        if (db.Connect(
                ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + m_home.File("gridwarden.mdb"))
                    .c_str()) == 0 ||
            db.Open(("select e_id from T_Event where et_id=" + std::to_string(event)).c_str()) ==
                0) {
            return false;
        }
        db.MoveFirst();
        return db.IsEof() == 0;
    }

    // Ends the service as systemctl stop does: its quit, then exit 0.
    void StopService() {
        const int quits = m_watcher.quits.load();
        m_service->Signal(SIGTERM);
        int status = m_service->Wait(30000);
        ASSERT_NE(status, -1) << "the service did not end on SIGTERM";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(Eventually([&] { return m_watcher.quits.load() == quits + 1; }, 5000));
        ASSERT_FALSE(LogTexts().empty());
        EXPECT_EQ(LogTexts().back(), "Log out software");
    }

    CHome m_home;
    upssim::Simulator m_sim;
    CWatcher m_watcher;
    std::unique_ptr<CProgram> m_service;
};

bool HasText(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts) {
        if (t.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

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

TEST_F(RoadTest, ARestartDuringAMainsFailureCountsItDownWithoutWarningAgain) {
    m_home.Settings(Settings(5));
    m_sim.Send("mains fail");
    ASSERT_TRUE(m_sim.WaitEvent("mains failed", 5000));
    // The service starts on battery, on a channel nobody held.
    StartService();
    ASSERT_TRUE(Eventually(
        [&] { return ServiceLogHas("countdown of 300 s for event 1058 starts"); }, 15000))
        << ReadText(m_home.File("service.log"));
    std::vector<COvfData> starts;
    ASSERT_TRUE(Eventually(
        [&] { return !(starts = m_watcher.Items(kItemCountdownStartMainsFailed)).empty(); }, 5000));
    const int startedAt = starts.front().Get_int();

    // Restarted while this test's member keeps the channel and its values.
    StopService();
    const std::size_t mark = m_watcher.Mark();
    StartService();
    ASSERT_TRUE(Eventually(
        [&] { return !m_watcher.Items(kItemCountdownStartMainsFailed, mark).empty(); }, 15000))
        << ReadText(m_home.File("service.log"));
    EXPECT_EQ(m_watcher.Items(kItemCountdownStartMainsFailed, mark).front().Get_int(), startedAt)
        << "the second run counts from the first one's start";

    ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 0, 15000, mark));
    m_sim.Send("mains restore");
    const int restored = static_cast<int>(ClearingEventOf(kEventMainsFailed));
    ASSERT_TRUE(m_watcher.WaitFor(kItemEventWarned, restored, 15000, mark));
    EXPECT_TRUE(Eventually([&] { return ServiceLogHas("countdown cancelled"); }, 5000));
    // The mains' return is the first thing either run warned of, recorded
    // and logged; whatever came before would be there by now.
    EXPECT_TRUE(Eventually([&] { return EventRecorded(restored); }, 5000));
    EXPECT_TRUE(Eventually([&] { return HasText(LogTexts(), "AC Normal"); }, 5000));
    std::vector<int> warned;
    for (const COvfData& item : m_watcher.Items(kItemEventWarned)) {
        warned.push_back(item.Get_int());
    }
    EXPECT_EQ(warned, std::vector<int>{restored});
    EXPECT_FALSE(EventRecorded(kEventMainsFailed));
    EXPECT_FALSE(HasText(LogTexts(), "AC Fail"));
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

// Another program's exclusive lock on the database, held by a process of
// its own (Debian's python3 and its sqlite3 module) until Release.
class CDatabaseLock {
public:
    explicit CDatabaseLock(const std::string& file) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        const char* script =
            "import sqlite3, sys\n"
            "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "db.execute('BEGIN EXCLUSIVE')\n"
            "print('locked', flush=True)\n"
            "sys.stdin.read()\n"
            "db.execute('ROLLBACK')\n";
        std::vector<char*> argv = {const_cast<char*>(kPython), const_cast<char*>("-c"),
                                   const_cast<char*>(script), const_cast<char*>(file.c_str()),
                                   nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&m_pid, kPython, &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_hold = in[1];
        char reply[16] = {};
        m_locked = m_pid > 0 && read(out[0], reply, sizeof reply - 1) > 0 &&
                   std::string(reply).rfind("locked", 0) == 0;
        // Open until the end: the rest of its line must not meet a closed pipe.
        m_reply = out[0];
    }
    ~CDatabaseLock() { Release(); }
    bool Locked() const { return m_locked; }
    // Ends the transaction and the process.
    void Release() {
        if (m_hold >= 0) {
            close(m_hold);
            m_hold = -1;
        }
        if (m_reply >= 0) {
            close(m_reply);
            m_reply = -1;
        }
        if (m_pid > 0) {
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    static constexpr const char* kPython = "/usr/bin/python3";
    pid_t m_pid = -1;
    int m_hold = -1;
    int m_reply = -1;
    bool m_locked = false;
};

TEST_F(RoadTest, ADatabaseLockedAtStartIsWaitedForAndThenAMainsFailureIsCountedDown) {
    // Held longer than the busy time-out, the lock makes the opening fail;
    // the service tries again and, once the lock is gone, watches the UPS.
    m_home.Settings(Settings(1));
    CDatabaseLock lock(m_home.File("gridwarden.mdb"));
    ASSERT_TRUE(lock.Locked()) << "python3 with its sqlite3 module holds the database";
    StartService(false);
    ASSERT_TRUE(
        Eventually([&] { return ServiceLogHas("the database is tried again in 5 s"); }, 60000))
        << ReadText(m_home.File("service.out"));
    COvfDataGroup stored;
    m_watcher.GetData(stored);
    EXPECT_LT(stored.GetIndex(kItemIsAcFailDelay), 0) << "nothing is published without it";

    lock.Release();
    ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 0, 60000))
        << "the opening went on: " << ReadText(m_home.File("service.out"));
    EXPECT_TRUE(ServiceLogHas("the opening goes on"));
    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), 15000, mark));
    EXPECT_TRUE(Eventually(
        [&] { return !m_watcher.Items(kItemCountdownStartMainsFailed, mark).empty(); }, 5000));
    EXPECT_TRUE(
        Eventually([&] { return ServiceLogHas("countdown of 60 s for event 1058 starts"); }, 5000));
    EXPECT_TRUE(Eventually([&] { return EventRecorded(kEventMainsFailed); }, 5000));
    StopService();
}

TEST_F(RoadTest, AMariaDbServerThatStartsAfterTheServiceIsWaitedForAndThenRecordsTheEvents) {
    // At boot the machine's database server may come up after the service:
    // each try says why it failed and when the next comes, and once the
    // server answers the opening goes on and the UPS is watched.
    if (!e2e::CLateMariaDb::Installed()) {
        GTEST_SKIP() << "no MariaDB server installed (package mariadb-server)";
    }
    TempDir dir{"latedb"};
    e2e::CLateMariaDb server(dir.path());
    ASSERT_TRUE(server.Make()) << ReadText(dir.file("install.log"))
                               << ReadText(dir.file("awdbinit.log"))
                               << ReadText(dir.file("mariadb.log"));
    m_home.Settings(Settings(1, "", "", server.Section()));
    StartService(false);
    ASSERT_TRUE(
        Eventually([&] { return ServiceLogHas("the database is tried again in 5 s"); }, 60000))
        << ReadText(m_home.File("service.out"));
    // The client's own reason, naming where it looked for the server.
    const std::string output = ReadText(m_home.File("service.out"));
    EXPECT_NE(output.find("connect database fail!"), std::string::npos) << output;
    EXPECT_NE(output.find(server.Socket()), std::string::npos) << output;
    COvfDataGroup stored;
    m_watcher.GetData(stored);
    EXPECT_LT(stored.GetIndex(kItemIsAcFailDelay), 0) << "nothing is published without it";

    ASSERT_TRUE(server.Start()) << ReadText(dir.file("mariadb.log"));
    ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 0, 90000))
        << "the opening went on: " << ReadText(m_home.File("service.out"));
    EXPECT_TRUE(ServiceLogHas("the opening goes on"));
    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), 15000, mark));
    EXPECT_TRUE(
        Eventually([&] { return ServiceLogHas("countdown of 60 s for event 1058 starts"); }, 5000))
        << "the event names came from the server";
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
        10000))
        << "the mains failure is recorded on the server";
    StopService();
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
