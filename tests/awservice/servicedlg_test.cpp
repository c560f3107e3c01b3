// Guards the service window: the opening steps in their order on a real
// channel and database (defaults and sound descriptions only without a
// settings file, the recording switches as stored, a file that is half there
// completed with its defaults), a missing database leaving the UPS watched
// (and the database tried again until it is there), an unjoinable channel
// stopping the opening with the window still running and quitting, the quit's item and log record,
// the teardown order, the items that reach the window (270, 256), and a quit that comes while the
// shutdown sequence runs waiting for its power-off request.
#include "awservice/servicedlg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "awservice/settingspublisher.h"
#include "contracts/items.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/settingstable.h"
#include "ovapi/sharedaccess.h"
#include "ovmsgeng/segmentname.h"
#include "servicedbhome.h"
#include "servicefixture.h"

namespace {

using awtest::CPeer;
using awtest::CServiceDbHome;

class ServiceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        awtest::EnsureApp();
        m_channel = awtest::TestChannel();
        ASSERT_TRUE(m_peer.Join(m_channel));
    }

    CServiceDlg::Options Options() {
        CServiceDlg::Options options;
        options.channel = m_channel;
        options.createComm = [this]() -> CServiceDlg::Part {
            ++m_commCreated;
            return std::make_shared<int>(0);
        };
        // The warning engine has tests of its own; here it is a stand-in.
        options.createWarn = [] { return std::make_shared<int>(0); };
        return options;
    }

    std::vector<std::string> LogTexts() {
        std::vector<std::string> texts;
        for (const CWarnResultLog::Record& r : CWarnResultLog().Read()) {
            texts.push_back(r.text);
        }
        return texts;
    }

    void Send(UINT id, int value) {
        COvfDataGroup group;
        group.Add(value, id);
        ASSERT_EQ(m_peer.SendMsg(group, 0), 1);
    }

    std::string m_channel;
    CPeer m_peer;
    int m_commCreated = 0;
};

TEST_F(ServiceWindowTest, OpensInOrderAndWritesTheDefaultsWithoutASettingsFile) {
    CServiceDbHome home(Backend::kSqlite);
    ASSERT_TRUE(home.ok());
    {
        COvDB db;
        ASSERT_EQ(home.Connect(db), 1);
        ASSERT_NE(db.ExecuteSQL("update t_warndef set wd_desc='x.wav',wd_active=0 where "
                                "et_id=1058 and wt_id=4"),
                  0);
    }
    CServiceDlg::Options options = Options();
    CServiceDlg* window = nullptr;
    bool settingsBeforeWarn = false, statusBeforeWarn = false, statusBeforeComm = false;
    options.createWarn = [&]() -> CServiceDlg::Part {
        COvfDataGroup stored;
        window->CrisisManager()->GetData(stored);
        settingsBeforeWarn = stored.GetIndex(kItemIsAcFailDelayTime) >= 0;
        statusBeforeWarn = stored.GetIndex(kItemMainsFailed) >= 0;
        return std::make_shared<int>(0);
    };
    options.createComm = [&]() -> CServiceDlg::Part {
        COvfDataGroup stored;
        window->CrisisManager()->GetData(stored);
        statusBeforeComm = stored.GetIndex(kItemMainsFailed) >= 0;
        return std::make_shared<int>(0);
    };
    CServiceDlg dlg(options);
    window = &dlg;
    ASSERT_EQ(dlg.Open(), CServiceDlg::Opened::kComplete);
    ASSERT_TRUE(awtest::PumpUntil([&] { return dlg.DatabaseReady(); }));

    EXPECT_TRUE(settingsBeforeWarn);
    EXPECT_TRUE(statusBeforeWarn) << "560-567 go out before the warning engine: no reading";
    EXPECT_TRUE(statusBeforeComm) << "and before the UPS module";
    // The first publication carries the defaults that were just written.
    ASSERT_TRUE(FileExists(home.File("ampwarden.ini")));
    int first = m_peer.WaitForItem(kItemIsAcFailDelayTime);
    ASSERT_GE(first, 0);
    EXPECT_EQ(m_peer.Groups()[first][kItemIsAcFailDelayTime].Get_int(),
              atoi(FindSetting(kItemIsAcFailDelayTime)->defaultText));
    EXPECT_GT(m_peer.WaitForItem(kItemMainsFailed), first);

    COvDB db;
    ASSERT_EQ(home.Connect(db), 1);
    ASSERT_EQ(db.Open("select wd_desc,wd_active from t_warndef where et_id=1058 and wt_id=4"), 1);
    db.MoveFirst();
    EXPECT_STREQ(db.GetStringValue("wd_desc"), "utilfail.wav");
    EXPECT_EQ(db.GetIntValue("wd_active"), 1);

    EXPECT_STRNE(dlg.EventNames()[kEventMainsFailed].Get_string(), "");
    ASSERT_NE(dlg.ScheduleRunner(), nullptr);
    EXPECT_FALSE(dlg.HistoryTimerRunning()) << "history recording is off by default";
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"Enable software"});
}

TEST_F(ServiceWindowTest, AStoredSettingsFileIsPublishedAsItStands) {
    CServiceDbHome home(Backend::kSqlite);
    ASSERT_TRUE(home.ok());
    WriteText(home.File("ampwarden.ini"), "[RECORD]\nisrecord=1\nrecordspace=5\nisaffair=1\n");
    {
        COvDB db;
        ASSERT_EQ(home.Connect(db), 1);
        ASSERT_NE(db.ExecuteSQL("update t_warndef set wd_desc='x.wav' where et_id=1058 and "
                                "wt_id=4"),
                  0);
    }
    CServiceDlg dlg(Options());
    ASSERT_EQ(dlg.Open(), CServiceDlg::Opened::kComplete);
    ASSERT_TRUE(awtest::PumpUntil([&] { return dlg.DatabaseReady(); }));
    EXPECT_TRUE(dlg.HistoryTimerRunning()) << "recording that was on stays on over a restart";
    int published = m_peer.WaitForItem(kItemRecordEvents);
    ASSERT_GE(published, 0);
    EXPECT_EQ(m_peer.Groups()[published][kItemRecordEvents].Get_int(), 1);
    COvDB db;
    ASSERT_EQ(home.Connect(db), 1);
    ASSERT_EQ(db.Open("select wd_desc from t_warndef where et_id=1058 and wt_id=4"), 1);
    db.MoveFirst();
    EXPECT_STREQ(db.GetStringValue("wd_desc"), "x.wav")
        << "sounds are restored only with the defaults";
}

// A file written by hand with only [PORTS] read isacfaildelay, isoverload,
// iswindow and link as 0: a mains failure never shut down.
TEST_F(ServiceWindowTest, AHalfWrittenSettingsFileIsCompletedBeforeItIsPublished) {
    CServiceDbHome home(Backend::kSqlite);
    ASSERT_TRUE(home.ok());
    const std::string ini = home.File("ampwarden.ini");
    WriteText(ini, "[PORTS]\nCOM7=/dev/ttyUSB0\n");
    CServiceDlg dlg(Options());
    ASSERT_EQ(dlg.Open(), CServiceDlg::Opened::kComplete);
    int published = m_peer.WaitForItem(kItemIsAcFailDelay);
    ASSERT_GE(published, 0);
    for (UINT item : {kItemIsAcFailDelay, kItemIsOverload, kItemIsWindow, kItemLink}) {
        EXPECT_EQ(m_peer.Groups()[published][item].Get_int(), 1) << item;
        EXPECT_EQ(ReadSetting(*FindSetting(item), ini).number, 1) << item;
    }
    EXPECT_EQ(ReadText(ini).rfind("[PORTS]\nCOM7=/dev/ttyUSB0\n", 0), 0u);
}

TEST_F(ServiceWindowTest, WithoutTheDatabaseTheUpsIsWatchedAndEventsAreNamedAllTheSame) {
    ProgramHome home("svcnodb");
    CServiceDlg::Options options = Options();
    options.databaseRetryMs = 20;
    options.databaseRetryMaxMs = 40;
    bool warnCreated = false;
    options.createWarn = [&]() -> CServiceDlg::Part {
        warnCreated = true;
        return std::make_shared<int>(0);
    };
    CServiceDlg dlg(options);
    std::thread quitter([&] {
        EXPECT_TRUE(awtest::EventuallyTrue([&] { return dlg.DatabaseFailures() >= 3; }))
            << "tried again";
        Send(kItemCmdQuit, 1);
    });
    EXPECT_EQ(dlg.DoModal(), 0);
    quitter.join();
    EXPECT_EQ(dlg.OpenState(), CServiceDlg::Opened::kComplete);
    EXPECT_FALSE(dlg.DatabaseReady());
    EXPECT_TRUE(warnCreated);
    EXPECT_EQ(m_commCreated, 1);
    COvfDataGroup stored;
    m_peer.GetData(stored);
    EXPECT_GE(stored.GetIndex(kItemIsAcFailDelay), 0) << "the settings are published";
    EXPECT_TRUE(FileExists(home.file("ampwarden.ini")));
    EXPECT_STREQ(dlg.EventNames()[kEventMainsFailed].Get_string(), "AC Fail")
        << "named by the shipped catalogue";
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Enable software", "Log out software"}));
}

struct PartMissing {
    const char* name;
    bool comm;
    bool warn;
    const char* status;
};

class ServiceHealthTest : public ServiceWindowTest,
                          public ::testing::WithParamInterface<PartMissing> {};

TEST_P(ServiceHealthTest, APartThatCannotStartLeavesTheServiceNotMonitoring) {
    CServiceDbHome home(Backend::kSqlite);
    ASSERT_TRUE(home.ok());
    CServiceDlg::Options options = Options();
    const PartMissing& c = GetParam();
    options.createComm = [&c]() -> CServiceDlg::Part {
        return c.comm ? std::make_shared<int>(0) : nullptr;
    };
    options.createWarn = [&c]() -> CServiceDlg::Part {
        return c.warn ? std::make_shared<int>(0) : nullptr;
    };
    CServiceDlg dlg(options);
    std::vector<ServiceHealth> told;
    dlg.SetHealthHook([&](const ServiceHealth& health) { told.push_back(health); });
    ASSERT_EQ(dlg.Open(), CServiceDlg::Opened::kComplete);
    ASSERT_TRUE(awtest::PumpUntil([&] { return dlg.DatabaseReady(); }));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().monitoring, c.comm && c.warn);
    EXPECT_EQ(told.back().status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceHealthTest,
    ::testing::Values(PartMissing{"Monitoring", true, true, "monitoring the UPS on USB"},
                      PartMissing{"NoUpsModule", false, true,
                                  "not monitoring: the UPS module cannot start"},
                      PartMissing{"NoWarningEngine", true, false,
                                  "not monitoring: the warning engine cannot start"}),
    [](const ::testing::TestParamInfo<PartMissing>& info) { return std::string(info.param.name); });

TEST_F(ServiceWindowTest, ADatabaseThatComesLateIsTriedAgainAndThenUsed) {
    // A database missing at start (restored later, a server up after the
    // service) is taken once it is there.
    ProgramHome home("svclate");
    CServiceDlg::Options options = Options();
    options.databaseRetryMs = 20;
    options.databaseRetryMaxMs = 80;
    std::vector<std::string> order;
    options.createWarn = [&]() -> CServiceDlg::Part {
        order.push_back("warn");
        return std::make_shared<int>(0);
    };
    options.createComm = [&]() -> CServiceDlg::Part {
        order.push_back("comm");
        return std::make_shared<int>(0);
    };
    CServiceDlg dlg(options);
    std::thread helper([&] {
        while (dlg.DatabaseFailures() < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::error_code error;
        std::filesystem::copy_file(awtest::BuildBinDir() + "gridwarden.mdb",
                                   home.file("gridwarden.mdb"), error);
        EXPECT_FALSE(error) << error.message();
        EXPECT_TRUE(awtest::EventuallyTrue([&] { return dlg.DatabaseReady(); }, 20000));
        Send(kItemCmdQuit, 1);
    });
    EXPECT_EQ(dlg.DoModal(), 0);
    helper.join();
    EXPECT_EQ(dlg.OpenState(), CServiceDlg::Opened::kComplete);
    EXPECT_GE(dlg.DatabaseFailures(), 3);
    EXPECT_EQ(order, (std::vector<std::string>{"comm", "warn"})) << "at once, without it";
    // As a first-time success would: the settings file that was missing at
    // start gets its defaults, and the default sounds are restored.
    EXPECT_TRUE(FileExists(home.file("ampwarden.ini")));
    COvDB db;
    ASSERT_EQ(
        db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.file("gridwarden.mdb"))
                       .c_str()),
        1);
    ASSERT_EQ(db.Open("select wd_desc from t_warndef where et_id=1058 and wt_id=4"), 1);
    db.MoveFirst();
    EXPECT_STREQ(db.GetStringValue("wd_desc"), "utilfail.wav");
    EXPECT_STRNE(dlg.EventNames()[kEventMainsFailed].Get_string(), "");
    EXPECT_NE(dlg.ScheduleRunner(), nullptr);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Enable software", "Log out software"}));
}

TEST_F(ServiceWindowTest, AChannelOfAnotherVersionStopsTheOpeningAndTheWindowStillQuits) {
    ProgramHome home("svcchan");
    const std::string other = m_channel + ".other";
    const std::string name = OvLMsgSegmentName(other.c_str());
    int fd = shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    ASSERT_EQ(write(fd, "not a channel", 13), 13);
    // A member of that other version still uses it (members hold byte 1);
    // one that no member uses any more is taken over.
    ASSERT_TRUE(LockFileByte(fd, 1, F_RDLCK, false));
    CServiceDlg::Options options = Options();
    options.channel = other;
    CServiceDlg dlg(options);
    dlg.PostQuit();
    EXPECT_EQ(dlg.DoModal(), 0);
    close(fd);
    shm_unlink(name.c_str());
    EXPECT_EQ(dlg.OpenState(), CServiceDlg::Opened::kChannelFailed);
    EXPECT_EQ(m_commCreated, 0);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Enable software", "Log out software"}));
}

TEST_F(ServiceWindowTest, QuitSendsItsItemAndTearsDownInOrder) {
    CServiceDbHome home(Backend::kSqlite);
    ASSERT_TRUE(home.ok());
    std::vector<std::string> order;
    auto dlg = std::make_unique<CServiceDlg>(Options());
    CServiceDlg* window = dlg.get();
    CServiceDlg::Options options = Options();
    options.createComm = [&]() -> CServiceDlg::Part {
        return std::shared_ptr<int>(new int(0), [&, window](int* p) {
            delete p;
            order.push_back(std::string("comm") +
                            (window->Countdown() == nullptr ? " after countdown" : ""));
        });
    };
    options.createWarn = [&]() -> CServiceDlg::Part {
        return std::shared_ptr<int>(new int(0), [&, window](int* p) {
            delete p;
            order.push_back(std::string("warn") +
                            (window->ScheduleRunner() != nullptr ? " before runner" : "") +
                            (window->CrisisManager() != nullptr ? " before manager" : ""));
        });
    };
    dlg = std::make_unique<CServiceDlg>(options);
    window = dlg.get();
    ASSERT_EQ(m_peer.WaitForItem(kItemCmdQuit, 0), -1);
    std::thread quitter([&] {
        // Once the window has opened every part (the database last).
        EXPECT_TRUE(awtest::EventuallyTrue([&] { return window->DatabaseReady(); }));
        Send(kItemCmdQuit, 1);
    });
    EXPECT_EQ(dlg->DoModal(), 0);
    quitter.join();
    const int quit = m_peer.WaitForItem(kItemCmdQuit);
    ASSERT_GE(quit, 0) << "the service says it quits";
    const COvfDataGroup said = m_peer.Groups()[quit];
    ASSERT_GE(said.GetIndex(kItemCountdownOwner), 0) << "and that no countdown runs";
    EXPECT_EQ(said[kItemCountdownOwner].Get_int(), -1);
    dlg.reset();
    EXPECT_EQ(order, (std::vector<std::string>{"comm after countdown",
                                               "warn before runner before manager"}));
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Enable software", "Log out software"}));
}

TEST_F(ServiceWindowTest, RecordAndScheduleCommandsReachTheWindow) {
    CServiceDbHome home(Backend::kSqlite);
    ASSERT_TRUE(home.ok());
    CServiceDlg dlg(Options());
    ASSERT_EQ(dlg.Open(), CServiceDlg::Opened::kComplete);
    ASSERT_TRUE(awtest::PumpUntil([&] { return dlg.DatabaseReady(); }));
    ASSERT_FALSE(dlg.HistoryTimerRunning());
    COvfDataGroup record;
    record.Add(1, kItemIsRecord);
    record.Add(1, kItemCmdRecordSettings);
    ASSERT_EQ(m_peer.SendMsg(record, 0), 1);
    EXPECT_TRUE(awtest::PumpUntil([&] { return dlg.HistoryTimerRunning(); }));

    {
        COvDB db;
        ASSERT_EQ(home.Connect(db), 1);
        ASSERT_NE(db.ExecuteSQL("insert into T_Schedule(s_id,s_begin,s_week,s_state,s_sleep,"
                                "s_wait,s_type) values (77,'2026-01-01 08:00:00','',0,0,0,1)"),
                  0);
    }
    const std::size_t before = dlg.ScheduleRunner()->Schedules().size();
    Send(kItemCmdReloadSchedules, 1);
    EXPECT_TRUE(
        awtest::PumpUntil([&] { return dlg.ScheduleRunner()->Schedules().size() == before + 1; }));
}

// Plays the warning engine (259) and watches for the service's 2048.
class CSequencePeer : public CPeer {
public:
    std::string powerFile;
    std::atomic<int> quitSeen{0};
    std::atomic<bool> powerBeforeQuit{false};
    void OnReceive(COvfDataGroup* group, UINT flags) override {
        if (group->GetIndex(kItemCmdQuit) >= 0) {
            powerBeforeQuit = FileExists(powerFile);
            ++quitSeen;
        }
        CPeer::OnReceive(group, flags);
    }
};

TEST_F(ServiceWindowTest, AQuitDuringTheShutdownSequenceWaitsForThePowerOffRequest) {
    CServiceDbHome home(Backend::kSqlite);
    ASSERT_TRUE(home.ok());
    const std::string bin = awtest::BuildBinDir();
    std::filesystem::create_symlink(bin + "awservice_sequencehelper", home.File("closent"));
    std::filesystem::create_symlink(bin + "Powerdown", home.File("Powerdown"));
    const std::string power = home.File("power.txt");
    setenv("AMPWARDEN_POWER_BACKEND", ("record:" + power).c_str(), 1);
    WriteText(home.File("ampwarden.ini"),
              "[CRISIS]\nislowvolt=1\nislowvolttime=0\n[POWER]\nIssavefile=1\n");

    CSequencePeer peer;
    peer.powerFile = power;
    ASSERT_TRUE(peer.Join(m_channel));
    CServiceDlg::Options options = Options();
    options.prepareManager = [](CCrisisManager& manager) {
        CShutdownSequence::Timing timing;
        timing.pauseMs = 50;
        manager.Sequence().SetTiming(timing);
    };
    CServiceDlg dlg(options);
    std::atomic<bool> quitSent{false};
    std::thread warnEngine([&] {
        ASSERT_GE(peer.WaitForItem(kItemIsLowVolt), 0);
        // Sent by the watching member, which never gets its own groups back:
        // the 2048 it sees is the service's.
        COvfDataGroup warned;
        warned.Add(static_cast<int>(kEventBatteryLow), kItemEventWarned);
        ASSERT_EQ(peer.SendMsg(warned, 0), 1);
        // A stop while the application closer runs and messages are pumped.
        ASSERT_TRUE(
            awtest::EventuallyTrue([&] { return FileExists(home.File("steps.txt")); }, 10000));
        COvfDataGroup quit;
        quit.Add(1, kItemCmdQuit);
        ASSERT_EQ(peer.SendMsg(quit, 0), 1);
        quitSent = true;
    });
    EXPECT_EQ(dlg.DoModal(), 0);
    warnEngine.join();
    ASSERT_TRUE(quitSent.load());
    EXPECT_TRUE(awtest::EventuallyTrue([&] { return peer.quitSeen.load() == 1; }));

    EXPECT_TRUE(peer.powerBeforeQuit.load()) << "the power-off was requested before the quit";
    EXPECT_NE(ReadText(power).find("poweroff"), std::string::npos);
    EXPECT_NE(ReadText(home.File("steps.txt")).find("closent-end"), std::string::npos);
}

// Faults while a countdown runs: a UPS that never answers (the real UPS
// module on a terminal nobody answers on), a schedule table with rows of
// unknown kinds reloaded, the UPS reported gone. The countdown still runs
// out into the power-off request.
TEST_F(ServiceWindowTest, FaultsDuringACountdownDoNotStopIt) {
    CServiceDbHome home(Backend::kSqlite);
    ASSERT_TRUE(home.ok());
    int master = -1, slave = -1;
    char terminal[256] = {};
    ASSERT_EQ(openpty(&master, &slave, terminal, nullptr, nullptr), 0);
    const std::string bin = awtest::BuildBinDir();
    std::filesystem::create_symlink(bin + "Powerdown", home.File("Powerdown"));
    const std::string power = home.File("power.txt");
    setenv("AMPWARDEN_POWER_BACKEND", ("record:" + power).c_str(), 1);
    WriteText(home.File("ampwarden.ini"),
              std::string("[PORTS]\nCOM9=") + terminal +
                  "\n[CONFIG]\nlink=3\ncomm=9\n[WARNING]\nscantime=1\ncommstopdegree=1\n"
                  "[CRISIS]\nisacfaildelay=1\nisacfaildelaytime=1\n");
    {
        COvDB db;
        ASSERT_EQ(home.Connect(db), 1);
        ASSERT_NE(db.ExecuteSQL("insert into T_Schedule(s_id,s_begin,s_week,s_state,s_sleep,"
                                "s_wait,s_type) values (5,'2026-01-01 08:00:00','x',9,0,0,9)"),
                  0);
    }
    CServiceDlg::Options options = Options();
    options.createComm = {};       // the real module
    options.countdownTickMs = 10;  // the minute in 0.6 s
    options.prepareManager = [](CCrisisManager& manager) {
        CShutdownSequence::Timing timing;
        timing.pauseMs = 50;
        manager.Sequence().SetTiming(timing);
    };
    CServiceDlg dlg(options);
    std::thread faults([&] {
        ASSERT_GE(m_peer.WaitForItem(kItemIsAcFailDelay), 0);
        Send(kItemCmdReloadSchedules, 1);
        Send(kItemEventWarned, static_cast<int>(kEventMainsFailed));
        Send(kItemDisconnected, 1);
        Send(kItemCmdReloadSchedules, 1);
        EXPECT_TRUE(awtest::EventuallyTrue([&] { return FileExists(power); }, 20000));
        dlg.PostQuit();
    });
    EXPECT_EQ(dlg.DoModal(), 0);
    faults.join();
    close(master);
    close(slave);
    EXPECT_NE(ReadText(power).find("poweroff"), std::string::npos);
}

// A settings file that cannot be written still publishes its defaults:
// with zeros no crisis would ever shut the computer down.
TEST_F(ServiceWindowTest, ASettingsFileThatCannotBeWrittenPublishesTheDefaults) {
    CCrisisManager manager(nullptr);
    ASSERT_NE(manager.InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 0);
    ASSERT_EQ(PublishSettings(manager, "/nonexistent/dir/ampwarden.ini"), 1);
    COvfDataGroup stored;
    manager.GetData(stored);
    EXPECT_EQ(stored[kItemIsAcFailDelay].Get_int(),
              atoi(FindSetting(kItemIsAcFailDelay)->defaultText));
    EXPECT_EQ(stored[kItemIsAcFailDelayTime].Get_int(),
              atoi(FindSetting(kItemIsAcFailDelayTime)->defaultText));
}

}  // namespace
