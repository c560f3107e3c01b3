// Guards the shutdown sequence with real programs: the user's program (its
// arguments split without a shell, its environment), the application closer
// waited for while messages flow, item 770 for the UPS module, the two log
// records, and the power request through the real Powerdown or hibernation,
// with the recording power backend; programs that cannot start are skipped,
// the waits keep their bounds, and a secondary of another computer's UPS has
// the module leave that server before its power request.
#include "awservice/shutdownsequence.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "awservice/crisismanager.h"
#include "awservice/upsserverleave.h"
#include "contracts/items.h"
#include "crisis/powerattempt.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/profile.h"
#include "ovapi/programaccount.h"
#include "ovapi/settingstable.h"
#include "ovmsgeng/segmentname.h"
#include "ovpower/powerflags.h"
#include "ovpower/recordpowerbackend.h"
#include "ovpower/refusepowerbackend.h"
#include "servicefixture.h"
#include "support/capturedstderr.h"
#include "support/stranger.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The step names of the steps file, without pids and times.
std::vector<std::string> Steps(const std::string& path) {
    std::vector<std::string> steps;
    for (const std::string& line : Lines(path)) {
        std::istringstream words(line);
        std::string name;
        std::string argument;
        words >> name;
        if (name == "closent-start") {
            words >> argument;
            name += " " + argument;
        }
        steps.push_back(name);
    }
    return steps;
}

void KillNoted(const std::string& path) {
    for (const std::string& line : Lines(path)) {
        std::istringstream words(line);
        std::string name;
        std::string argument;
        pid_t pid = 0;
        words >> name;
        if (name == "closent-start") {
            words >> argument;
        }
        words >> pid;
        if (pid > 0 && (name == "sleeper" || name == "closent-start")) {
            kill(pid, SIGKILL);
        }
    }
}

// The UPS module's side: notes item 770 in the steps file when it arrives,
// and, when told to, answers a request to leave the remote server (784) as
// the module does, with 785.
class CUpsModule : public awtest::CPeer {
public:
    explicit CUpsModule(std::string steps) : m_steps(std::move(steps)) {}
    void OnReceive(COvfDataGroup* group, UINT flags) override {
        if (group->GetIndex(kItemCmdUpsTurnOff) >= 0) {
            std::ofstream(m_steps, std::ios::app) << "item770 0 0\n";
        }
        if (const int leave = group->GetIndex(kItemCmdLeaveUpsServer); leave >= 0 && answerLeave) {
            COvfDataGroup left;
            left.Add(group->GetAt(leave).Get_int(), kItemLeftUpsServer);
            SendMsg(left, 0);
        }
        awtest::CPeer::OnReceive(group, flags);
    }
    std::atomic<bool> answerLeave{false};

private:
    std::string m_steps;
};

class ShutdownSequenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { awtest::EnsureApp(); }

    void SetUp() override {
        m_power = m_home.file("power.txt");
        setenv("AMPWARDEN_POWER_BACKEND", ("record:" + m_power).c_str(), 1);
        m_channel = awtest::TestChannel();
        ASSERT_EQ(m_manager.InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
        ASSERT_TRUE(m_ups.Join(m_channel));
        m_manager.Sequence().Launcher().SetSessionFinder([] { return std::nullopt; });
        CShutdownSequence::Timing timing;
        timing.pauseMs = 100;
        timing.retryPauseMs = 100;
        m_manager.Sequence().SetTiming(timing);
    }
    void TearDown() override { KillNoted(Steps()); }

    void Install(const char* name, const char* target) {
        ASSERT_EQ(symlink(target, m_home.file(name).c_str()), 0);
    }
    void Store(COvfDataGroup group) { ASSERT_EQ(m_ups.SendMsg(group, 0), 1); }
    std::string Steps() const { return m_home.file("steps.txt"); }
    std::string HelperLine(const std::string& role, const std::string& rest) const {
        return std::string("'") + HELPER_PATH + "' " + role + " '" + Steps() + "' " + rest;
    }
    std::vector<CWarnResultLog::Record> Log() const {
        return CWarnResultLog(m_home.file("Ampwarden.log")).Read();
    }
    std::vector<std::string> LogTexts() const {
        std::vector<std::string> texts;
        for (const CWarnResultLog::Record& record : Log()) {
            texts.push_back(record.text);
        }
        return texts;
    }
    // Every value of item 770 the UPS module got, in order.
    std::vector<int> TurnOffs() {
        std::vector<int> values;
        for (const COvfDataGroup& group : m_ups.Groups()) {
            if (group.GetIndex(kItemCmdUpsTurnOff) >= 0) {
                values.push_back(group[kItemCmdUpsTurnOff].Get_int());
            }
        }
        return values;
    }

    ProgramHome m_home{"awservice"};
    std::string m_power;
    std::string m_channel;
    CCrisisManager m_manager{nullptr};
    CUpsModule m_ups{m_home.file("steps.txt")};
};

TEST_F(ShutdownSequenceTest, RunsEveryStepInOrderAndPowersOffThroughPowerdown) {
    // With no user's session the user's program runs without rights: it
    // writes its notes where anyone may.
    ASSERT_EQ(chmod(m_home.path().c_str(), 0777), 0);
    Install("closent", HELPER_PATH);
    Install("Powerdown", POWERDOWN_PATH);
    std::string report = m_home.file("report.txt");
    COvfDataGroup settings;
    settings.Add(HelperLine("doprogram", "'" + report + "' 'two words' \"q\\\"x\" plain").c_str(),
                 kItemDoProgram);
    settings.Add(1, kItemIsSaveFile);
    settings.Add(1, kItemIsCloseUps);
    COvfData closeUpsTime;
    closeUpsTime.m_nID = kItemIsCloseUpsTime;
    closeUpsTime.Set_UINT(200);
    settings.Add(closeUpsTime);
    Store(settings);
    // A message that arrives while the closer runs is handled at once.
    COvMsgWindow window;
    window.SetHandler(9001, [&](WPARAM, LPARAM) {
        std::ofstream(Steps(), std::ios::app) << "message 0 0\n";
        return 0;
    });
    window.PostMessage(9001, 0, 0);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_manager.Shutdown(), 1);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::seconds(3));  // the closer was waited for

    ASSERT_GE(m_ups.WaitForItem(kItemCmdUpsTurnOff), 0);
    std::vector<std::string> expected = {"doprogram", "closent-start AwService", "message",
                                         "closent-end", "item770"};
    EXPECT_EQ(awtest::EventuallyTrue([&] { return ::Steps(Steps()).size() >= 5; }), true);
    EXPECT_EQ(::Steps(Steps()), expected);

    std::vector<std::string> lines = Lines(report);
    std::vector<std::string> args(lines.begin(), lines.begin() + 3);
    EXPECT_EQ(args, (std::vector<std::string>{"arg:two words", "arg:q\"x", "arg:plain"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "env:AMPWARDEN_HOME=" + m_home.path()),
              lines.end());

    COvfDataGroup sent = m_ups.Groups()[m_ups.WaitForItem(kItemCmdUpsTurnOff)];
    EXPECT_EQ(sent.GetSize(), 1);
    EXPECT_EQ(sent[kItemCmdUpsTurnOff].GetKind(), COvfData::kInt);
    EXPECT_EQ(sent[kItemCmdUpsTurnOff].Get_int(), 200);

    std::vector<CWarnResultLog::Record> log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, "Shutdown UPS");
    EXPECT_EQ(log[1].text, "Shutting down the system");
    for (const CWarnResultLog::Record& record : log) {
        EXPECT_EQ(record.result, CWarnResultLog::kSent);
        EXPECT_EQ(record.from, "From");
        EXPECT_EQ(record.status, "");
        EXPECT_GE(record.time.wYear, 2024);
    }

    PowerRequest powerOff;
    powerOff.mode = 2;
    powerOff.flags = PowerExitFlags(PowerFamily::kNt5, 2);
    EXPECT_EQ(Lines(m_power), (std::vector<std::string>{COvPowerBackend::Describe(powerOff).substr(
                                  0, COvPowerBackend::Describe(powerOff).size() - 1)}));
}

TEST_F(ShutdownSequenceTest, OtherClosingTypesHibernateAndSkipTheOptionalSteps) {
    COvfDataGroup settings;
    settings.Add("", kItemDoProgram);
    settings.Add(0, kItemIsSaveFile);
    settings.Add(0, kItemIsCloseUps);
    settings.Add(60, kItemIsCloseUpsTime);
    Store(settings);
    m_manager.SetCloseType(1);
    EXPECT_EQ(m_manager.Shutdown(), 1);
    PowerRequest hibernate;
    hibernate.action = PowerAction::kHibernate;
    hibernate.flags = kExitForce;
    std::string line = COvPowerBackend::Describe(hibernate);
    EXPECT_EQ(Lines(m_power), (std::vector<std::string>{line.substr(0, line.size() - 1)}));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].text, "Shutting down the system");
    EXPECT_TRUE(Lines(Steps()).empty());
    EXPECT_LT(m_ups.WaitForItem(kItemCmdUpsTurnOff, 200), 0);
}

// Nothing that fails to start stops the sequence (without Powerdown the
// system is asked directly); without a turn-off delay stored, item 770 is
// not sent.
TEST_F(ShutdownSequenceTest, ProgramsThatCannotStartAreSkipped) {
    COvfDataGroup settings;
    settings.Add("/nonexistent/program --flag", kItemDoProgram);
    settings.Add(1, kItemIsSaveFile);  // no closer in the program directory
    settings.Add(1, kItemIsCloseUps);
    Store(settings);
    {
        // The skip is said where the admin looks, whatever the levels.
        CapturedStderr err;
        EXPECT_EQ(m_manager.Shutdown(), 1);
        EXPECT_NE(err.Text().find("shutdown: the user program /nonexistent/program --flag was not "
                                  "started; the shutdown goes on"),
                  std::string::npos)
            << err.Text();
    }
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Shutting down the system",
                                                    "The system refused to shut down",
                                                    "Shutting down the system"}));
    EXPECT_EQ(Lines(m_power).size(), 1u);

    settings.RemoveAll();
    settings.Add("'unterminated quote", kItemDoProgram);
    settings.Add(2, kItemIsCloseUpsTime);
    Store(settings);
    EXPECT_EQ(m_manager.Shutdown(), 1);
    ASSERT_EQ(Log().size(), 7u);
    EXPECT_EQ(Log()[3].text, "Shutdown UPS");
    EXPECT_GE(m_ups.WaitForItem(kItemCmdUpsTurnOff), 0);
}

// The UPS turn-off waits at least this computer's shutdown time (POWER
// systemshutdowntime, 120 s unless set), or iscloseupstime when longer.
struct TurnOffDelay {
    const char* powerSection;  // the file's [POWER] lines; nullptr: no file
    UINT closeUpsTime;
    int sent;
};

class TurnOffDelayTest : public ShutdownSequenceTest,
                         public ::testing::WithParamInterface<TurnOffDelay> {};

TEST_P(TurnOffDelayTest, CoversTheSystemsShutdownTime) {
    const TurnOffDelay& delay = GetParam();
    if (delay.powerSection != nullptr) {
        WriteText(SettingsFilePath(), std::string("[POWER]\n") + delay.powerSection);
    }
    COvfDataGroup settings;
    settings.Add(1, kItemIsCloseUps);
    COvfData closeUpsTime;
    closeUpsTime.m_nID = kItemIsCloseUpsTime;
    closeUpsTime.Set_UINT(delay.closeUpsTime);
    settings.Add(closeUpsTime);
    Store(settings);
    m_manager.SetCloseType(1);
    EXPECT_EQ(m_manager.Shutdown(), 1);
    ASSERT_TRUE(awtest::EventuallyTrue([&] { return !TurnOffs().empty(); }));
    EXPECT_EQ(TurnOffs(), (std::vector<int>{delay.sent}));
}

INSTANTIATE_TEST_SUITE_P(Delays, TurnOffDelayTest,
                         ::testing::Values(TurnOffDelay{nullptr, 2, 120},
                                           TurnOffDelay{"iscloseups=1\n", 2, 120},
                                           TurnOffDelay{"systemshutdowntime=30\n", 2, 30},
                                           TurnOffDelay{"systemshutdowntime=120\n", 300, 300},
                                           TurnOffDelay{"systemshutdowntime=0\n", 2, 2},
                                           TurnOffDelay{"systemshutdowntime=-5\n", 2, 120},
                                           TurnOffDelay{"", 0xFFFFFFFFu, INT_MAX}));

// A refused power request is tried again: a refused hibernation falls back
// to the power-off tool, tries after the tool's ask the system directly,
// three tries in all. Each is logged and told on the channel; when all are
// refused the UPS is told to stay on, since the system is still up.
struct Refusal {
    const char* name;
    int closeType;
    bool toolInstalled;
    bool toolAccepts;    // the backend Powerdown reaches
    bool directAccepts;  // the backend the sequence itself asks
    std::vector<PowerAttempt> attempts;
    std::vector<std::string> powerLines;
    std::vector<int> turnOffs;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class ShutdownRefusalTest : public ShutdownSequenceTest,
                            public ::testing::WithParamInterface<Refusal> {};

constexpr PowerAction kOff = PowerAction::kPowerOff;
constexpr PowerAction kHibernate = PowerAction::kHibernate;
const char* const kForcedPowerOff = "poweroff mode=2 flags=13";

TEST_P(ShutdownRefusalTest, RefusedRequestsAreTriedAgainAndTold) {
    const Refusal& refusal = GetParam();
    if (refusal.toolInstalled) {
        Install("Powerdown", POWERDOWN_PATH);
    }
    if (!refusal.toolAccepts) {
        setenv("AMPWARDEN_POWER_BACKEND", "refuse", 1);
    }
    if (refusal.directAccepts) {
        m_manager.Sequence().SetPowerBackend(std::make_unique<CRecordPowerBackend>(m_power));
    } else {
        m_manager.Sequence().SetPowerBackend(std::make_unique<CRefusePowerBackend>("test"));
    }
    COvfDataGroup settings;
    settings.Add(1, kItemIsCloseUps);
    settings.Add(200, kItemIsCloseUpsTime);
    Store(settings);
    m_manager.SetCloseType(refusal.closeType);

    bool accepted = refusal.attempts.back().accepted;
    EXPECT_EQ(m_manager.Shutdown(), accepted ? 1 : 0);

    EXPECT_EQ(Lines(m_power), refusal.powerLines);
    std::vector<std::string> texts = {"Shutdown UPS"};
    for (const PowerAttempt& attempt : refusal.attempts) {
        texts.push_back("Shutting down the system");
        if (!attempt.accepted) {
            texts.push_back("The system refused to shut down");
        }
    }
    EXPECT_EQ(LogTexts(), texts);
    for (const CWarnResultLog::Record& record : Log()) {
        EXPECT_EQ(record.result, record.text == "The system refused to shut down"
                                     ? CWarnResultLog::kSendFailed
                                     : CWarnResultLog::kSent);
    }

    // What the session agent is told, each try in a group of its own.
    auto told = [&] {
        std::vector<PowerAttempt> attempts;
        for (const COvfDataGroup& group : m_ups.Groups()) {
            PowerAttempt attempt;
            if (group.GetIndex(kItemPowerAttempt) >= 0) {
                EXPECT_EQ(group.GetSize(), 1);
                EXPECT_TRUE(ReadPowerAttempt(group[kItemPowerAttempt], attempt));
                attempts.push_back(attempt);
            }
        }
        return attempts;
    };
    awtest::EventuallyTrue(
        [&] { return told().size() == refusal.attempts.size() && TurnOffs() == refusal.turnOffs; });
    EXPECT_EQ(told(), refusal.attempts);
    EXPECT_EQ(TurnOffs(), refusal.turnOffs);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ShutdownRefusalTest,
    ::testing::Values(Refusal{"PowerOffRefusedThenForcedDirectly",
                              0,
                              true,
                              false,
                              true,
                              {{1, kOff, false, 1}, {2, kOff, true, 0}},
                              {kForcedPowerOff},
                              {200}},
                      Refusal{"PowerOffToolMissing",
                              0,
                              false,
                              true,
                              true,
                              {{1, kOff, false, 1}, {2, kOff, true, 0}},
                              {kForcedPowerOff},
                              {200}},
                      Refusal{"HibernationFallsBackToPowerOff",
                              1,
                              true,
                              true,
                              false,
                              {{1, kHibernate, false, 1}, {2, kOff, true, 0}},
                              {kForcedPowerOff},
                              {200}},
                      Refusal{"EveryPowerOffRefused",
                              0,
                              true,
                              false,
                              false,
                              {{1, kOff, false, 1}, {2, kOff, false, 1}, {3, kOff, false, 0}},
                              {},
                              {200, -1}},
                      Refusal{"EveryHibernationAndPowerOffRefused",
                              1,
                              true,
                              false,
                              false,
                              {{1, kHibernate, false, 1}, {2, kOff, false, 1}, {3, kOff, false, 0}},
                              {},
                              {200, -1}}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(PowerAttemptItem, CarriesEveryFieldAndRejectsOtherItems) {
    PowerAttempt sent{3, PowerAction::kHibernate, true, 70000};
    COvfData item = PowerAttemptItem(sent);
    EXPECT_EQ(item.m_nID, kItemPowerAttempt);
    EXPECT_EQ(item.Get_BufferLength(), 8);
    PowerAttempt read;
    ASSERT_TRUE(ReadPowerAttempt(item, read));
    sent.nextTrySeconds = 65535;  // a word's most
    EXPECT_EQ(read, sent);

    COvfData wrong;
    wrong.m_nID = kItemPowerAttempt;
    wrong.Set_int(1);
    EXPECT_FALSE(ReadPowerAttempt(wrong, read));
    const WORD badAction[4] = {1, 2, 0, 0};
    wrong.Set_Buffer(reinterpret_cast<const BYTE*>(badAction), sizeof badAction);
    EXPECT_FALSE(ReadPowerAttempt(wrong, read));
    item.m_nID = kItemCmdUpsTurnOff;
    EXPECT_FALSE(ReadPowerAttempt(item, read));
}

// proovertime bounds the wait for the user's program ((proovertime + 1)
// steps), and the closer is given up after its limit.
TEST_F(ShutdownSequenceTest, WaitsEndAtTheirBounds) {
    ASSERT_EQ(chmod(m_home.path().c_str(), 0777), 0);  // the user's program has no rights
    Install("closent", HELPER_PATH);
    const SettingRow* overTime = FindSetting(SettingKey::kProOverTime);
    ASSERT_EQ(
        OvWriteProfileString(overTime->section, overTime->key, "2", SettingsFilePath().c_str()), 1);
    COvfDataGroup settings;
    settings.Add(HelperLine("sleeper", "").c_str(), kItemDoProgram);
    settings.Add(1, kItemIsSaveFile);
    Store(settings);
    CShutdownSequence::Timing timing;
    timing.programStepMs = 200;
    timing.closerLimitMs = 700;
    timing.pauseMs = 0;
    m_manager.Sequence().SetTiming(timing);
    m_manager.SetCloseType(1);

    auto start = std::chrono::steady_clock::now();
    m_manager.Shutdown();
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(600 + 700));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2800));
    std::vector<std::string> steps = ::Steps(Steps());
    EXPECT_EQ(steps, (std::vector<std::string>{"sleeper", "closent-start AwService"}));
}

// The real bounds, on a clock that only pretends to wait: the closer is
// given 20 s from its start, then the 2 s pause follows.
TEST_F(ShutdownSequenceTest, DefaultBoundsHoldOnAFakeClock) {
    Install("closent", HELPER_PATH);
    COvfDataGroup settings;
    settings.Add(1, kItemIsSaveFile);
    Store(settings);
    m_manager.Sequence().SetTiming(CShutdownSequence::Timing{});
    long long now = 0;
    long long closerDone = -1;
    m_manager.Sequence().Launcher().SetClock([&] { return now; }, [&](int ms) { now += ms; });
    m_manager.Sequence().SetPump([&] { closerDone = now; });
    m_manager.SetCloseType(1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_manager.Shutdown(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_GE(closerDone, 19500);
    EXPECT_LT(closerDone, 20000);
    EXPECT_GE(now, 20000 + 2000);
    EXPECT_LT(now, 20500 + 2000);
    EXPECT_EQ(Lines(m_power).size(), 1u);
}

// As the secondary of another computer's UPS (link kind 2), the module is
// asked to log out of that server before the first power request, which
// waits for its word; when every request is refused the module is let back.
TEST_F(ShutdownSequenceTest, AsASecondaryTheModuleLeavesTheServerFirstAndComesBackWhenRefused) {
    Install("Powerdown", POWERDOWN_PATH);
    setenv("AMPWARDEN_POWER_BACKEND", "refuse", 1);
    m_manager.Sequence().SetPowerBackend(std::make_unique<CRefusePowerBackend>("test"));
    m_ups.answerLeave = true;
    COvfDataGroup settings;
    settings.Add(2, kItemLink);
    Store(settings);
    m_manager.SetCloseType(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_manager.Shutdown(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
        << "the module's answer ended the wait";
    ASSERT_TRUE(m_ups.WaitForCount(kItemCmdLeaveUpsServer, 2));
    std::vector<std::string> order;
    for (const COvfDataGroup& group : m_ups.Groups()) {
        if (group.GetIndex(kItemCmdLeaveUpsServer) >= 0) {
            order.push_back("leave " + std::to_string(group[kItemCmdLeaveUpsServer].Get_int()));
        } else if (group.GetIndex(kItemPowerAttempt) >= 0) {
            order.push_back("power");
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"leave 1", "power", "power", "power", "leave 0"}));
}

// A module that does not answer is waited for 5 s, then the power-off goes
// ahead; a local link asks the module for nothing.
TEST_F(ShutdownSequenceTest, ASilentModuleIsWaitedForFiveSecondsAndALocalLinkNotAtAll) {
    long long now = 0;
    m_manager.Sequence().SetTiming(CShutdownSequence::Timing{});
    m_manager.Sequence().Launcher().SetClock([&] { return now; }, [&](int ms) { now += ms; });
    m_manager.SetCloseType(1);
    for (const int link : {2, 3}) {
        SCOPED_TRACE(link);
        COvfDataGroup settings;
        settings.Add(link, kItemLink);
        Store(settings);
        now = 0;
        EXPECT_EQ(m_manager.Shutdown(), 1);
        const long long leaveWait = link == 2 ? CUpsServerLeave::kLimitMs : 0;
        EXPECT_GE(now, 2000 + leaveWait);
        EXPECT_LT(now, 2000 + leaveWait + 300);
    }
    EXPECT_EQ(Lines(m_power).size(), 2u);
    // The second run's power attempt comes after where its 784 would be.
    ASSERT_TRUE(m_ups.WaitForCount(kItemPowerAttempt, 2));
    std::size_t leaves = 0;
    for (const COvfDataGroup& group : m_ups.Groups()) {
        leaves += group.GetIndex(kItemCmdLeaveUpsServer) >= 0 ? 1 : 0;
    }
    EXPECT_EQ(leaves, 1u);
}

// As root with a graphical session, the user's program runs as the
// session's user with that session's environment and nothing else of ours.
TEST_F(ShutdownSequenceTest, UserProgramRunsAsTheSessionUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to take another identity";
    }
    passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        GTEST_SKIP() << "no user nobody";
    }
    SessionUser user;
    user.uid = nobody->pw_uid;
    user.gid = nobody->pw_gid;
    user.name = nobody->pw_name;
    user.home = nobody->pw_dir;
    user.shell = "/bin/sh";
    user.display = ":5";
    user.sessionType = "x11";
    ASSERT_EQ(chmod(m_home.path().c_str(), 0777), 0);
    setenv("AW_UNRELATED_SECRET", "1", 1);
    std::string report = m_home.file("identity.txt");
    CProcessLauncher launcher;
    launcher.SetSessionFinder([&] { return user; });
    pid_t pid = launcher.StartInUserSession(HelperLine("doprogram", "'" + report + "' x"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(launcher.WaitForExit(pid, 5000));
    unsetenv("AW_UNRELATED_SECRET");
    std::vector<std::string> lines = Lines(report);
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("uid:" + std::to_string(user.uid)));
    EXPECT_TRUE(has("gid:" + std::to_string(user.gid)));
    EXPECT_TRUE(has("env:USER=" + user.name));
    EXPECT_TRUE(has("env:HOME=" + user.home));
    EXPECT_TRUE(has("env:DISPLAY=:5"));
    EXPECT_TRUE(has("env:XDG_RUNTIME_DIR=/run/user/" + std::to_string(user.uid)));
    EXPECT_TRUE(has("env:DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/" + std::to_string(user.uid) +
                    "/bus"));
    EXPECT_TRUE(has("env:AMPWARDEN_HOME=" + m_home.path()));
    EXPECT_FALSE(has("env:AW_UNRELATED_SECRET=1"));
}

// The user's program is the settings', which a member of the access group
// may set over the channel. Tried as such a member (uid 65534 in the
// channel's group), with the line that showed root's identity before: with
// no user's session it runs as the account without rights, and as root only
// when root's own file says so.
TEST_F(ShutdownSequenceTest, AProgramAMemberSetNeverRunsAsRootUnlessRootAllowsIt) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    constexpr gid_t kGroup = 4242;
    const std::string segment = "/dev/shm" + OvLMsgSegmentName(m_channel.c_str());
    ASSERT_EQ(chown(segment.c_str(), static_cast<uid_t>(-1), kGroup), 0);
    ASSERT_EQ(chmod(segment.c_str(), 0660), 0);
    ASSERT_EQ(chmod(m_home.path().c_str(), 0777), 0);
    const std::string status = m_home.file("status");
    Stranger member(
        [&]() -> std::string {
            COvLMsg channel;
            if (channel.InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) == 0) {
                return "cannot join";
            }
            COvfDataGroup group;
            group.Add(("/bin/cp /proc/self/status " + status).c_str(), kItemDoProgram);
            return channel.SendMsg(group, 0) == 1 ? "" : "cannot send";
        },
        {kGroup});
    ASSERT_EQ(member.said(), "");
    member.Leave();
    const std::optional<SessionUser> account = FindProgramAccount();
    ASSERT_TRUE(account.has_value());
    // The uid line of /proc/self/status: real, effective, saved, file system.
    auto uids = [&] {
        for (const std::string& line : Lines(status)) {
            if (line.rfind("Uid:", 0) == 0) {
                return line.substr(4);
            }
        }
        return std::string("none");
    };
    const std::string policy = m_home.file("rootprogram.conf");
    m_manager.Sequence().Launcher().SetRootProgramFile(policy);
    m_manager.SetCloseType(1);
    m_manager.Shutdown();
    const std::string a = std::to_string(account->uid);
    EXPECT_EQ(uids(), "\t" + a + "\t" + a + "\t" + a + "\t" + a);

    // A file of the member's own allows nothing; root's does.
    WriteText(policy, "doprogram=root\n");
    ASSERT_EQ(chown(policy.c_str(), kStrangerUid, kGroup), 0);
    unlink(status.c_str());
    m_manager.Shutdown();
    EXPECT_EQ(uids(), "\t" + a + "\t" + a + "\t" + a + "\t" + a);
    ASSERT_EQ(chown(policy.c_str(), 0, 0), 0);
    unlink(status.c_str());
    m_manager.Shutdown();
    EXPECT_EQ(uids(), "\t0\t0\t0\t0");
}

// In the packaged unit's sandbox (read-only homes, a private /tmp) the
// user's program is handed to systemd-run, which starts it outside the
// sandbox as the session's user with the session's environment. No systemd
// runs here: the stand-in does what the transient unit would (identity,
// working directory, exactly the environment it is given) and records the
// words it got.
TEST_F(ShutdownSequenceTest, InTheSandboxTheUserProgramStartsThroughSystemdRun) {
    passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root and the user nobody";
    }
    SessionUser user;
    user.uid = nobody->pw_uid;
    user.gid = nobody->pw_gid;
    user.name = nobody->pw_name;
    user.home = "/";
    user.display = ":7";
    user.sessionType = "x11";
    ASSERT_EQ(chmod(m_home.path().c_str(), 0777), 0);
    const std::string words = m_home.file("words.txt");
    const std::string fake = m_home.file("bin/systemd-run");
    std::filesystem::create_directories(m_home.file("bin"));
    {
        std::ofstream out(fake);
        out << "#!/bin/bash\n"
               "printf '%s\\n' \"$@\" > '"
            << words
            << "'\n"
               "env=()\n"
               "while [ $# -gt 0 ]; do\n"
               "  case $1 in\n"
               "    --uid=*) uid=${1#--uid=} ;;\n"
               "    --gid=*) gid=${1#--gid=} ;;\n"
               "    --working-directory=*) cd \"${1#--working-directory=}\" ;;\n"
               "    --setenv=*) env+=(\"${1#--setenv=}\") ;;\n"
               "    --) shift; break ;;\n"
               "  esac\n"
               "  shift\n"
               "done\n"
               "exec setpriv --reuid=\"$uid\" --regid=\"$gid\" --init-groups env -i \"${env[@]}\" "
               "\"$@\"\n";
    }
    ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (m_home.file("bin") + ":" + path).c_str(), 1);
    setenv("AMPWARDEN_SANDBOXED", "1", 1);
    setenv("AW_UNRELATED_SECRET", "1", 1);
    const std::string report = m_home.file("identity.txt");
    CProcessLauncher launcher;
    launcher.SetSessionFinder([&] { return user; });
    pid_t pid = launcher.StartInUserSession(HelperLine("doprogram", "'" + report + "' x"));
    unsetenv("AMPWARDEN_SANDBOXED");
    unsetenv("AW_UNRELATED_SECRET");
    setenv("PATH", path.c_str(), 1);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(launcher.WaitForExit(pid, 10000));

    const std::vector<std::string> given = Lines(words);
    auto gave = [&](const std::string& word) {
        return std::find(given.begin(), given.end(), word) != given.end();
    };
    EXPECT_TRUE(gave("--wait")) << "the sequence waits for the program, not for its start";
    EXPECT_TRUE(gave("--uid=" + std::to_string(user.uid)));
    EXPECT_TRUE(gave("--setenv=DISPLAY=:7"));
    EXPECT_TRUE(gave(std::string(HELPER_PATH)));
    const std::vector<std::string> lines = Lines(report);
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("uid:" + std::to_string(user.uid)));
    EXPECT_TRUE(has("env:USER=" + user.name));
    EXPECT_TRUE(has("env:DISPLAY=:7"));
    EXPECT_FALSE(has("env:AW_UNRELATED_SECRET=1"));
    EXPECT_FALSE(has("env:AMPWARDEN_SANDBOXED=1"));
}

// The closer must reach the user's desktop: it gets the session's
// environment (display, runtime directory, bus) but keeps the service's
// identity, since it writes its report beside itself in the program
// directory.
TEST_F(ShutdownSequenceTest, CloserRunsAsTheServiceWithTheSessionsEnvironment) {
    Install("closent", HELPER_PATH);
    SessionUser user;
    user.uid = geteuid();
    if (passwd* nobody = getpwnam("nobody"); nobody != nullptr && geteuid() == 0) {
        user.uid = nobody->pw_uid;  // another user's session: reachable as root
    }
    user.name = "ann";
    user.home = "/home/ann";
    user.shell = "/bin/sh";
    user.display = ":7";
    user.sessionType = "x11";
    m_manager.Sequence().Launcher().SetSessionFinder([&] { return user; });
    COvfDataGroup settings;
    settings.Add(1, kItemIsSaveFile);
    Store(settings);
    CShutdownSequence::Timing timing;
    timing.closerLimitMs = 300;
    timing.pauseMs = 0;
    m_manager.Sequence().SetTiming(timing);
    m_manager.SetCloseType(1);
    m_manager.Shutdown();

    std::string report = m_home.file("closent-env.txt");
    ASSERT_TRUE(awtest::EventuallyTrue([&] { return access(report.c_str(), F_OK) == 0; }));
    std::vector<std::string> lines = Lines(report);
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("uid:" + std::to_string(geteuid())));
    EXPECT_TRUE(has("env:DISPLAY=:7"));
    EXPECT_TRUE(has("env:HOME=/home/ann"));
    EXPECT_TRUE(has("env:XDG_RUNTIME_DIR=/run/user/" + std::to_string(user.uid)));
    EXPECT_TRUE(has("env:AMPWARDEN_HOME=" + m_home.path()));
}

}  // namespace
