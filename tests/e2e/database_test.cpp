// Guards the shutdown's time against the database, through the real service
// on upssim: with the database missing, corrupt or held by another program
// at start, a mains failure still ends in the recorded power-off on time
// (and its event row is written once the database is back); with the
// database held in an exclusive transaction through a whole countdown while
// the schedule table is asked to reload, the power-off request comes on
// time, when the session agent's countdown (its real receiver) ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "awsevui/agentcrisismanager.h"
#include "serviceonsim.h"

namespace {

using e2e::CDatabaseLock;
using e2e::CHome;
using e2e::Clock;
using e2e::Eventually;

// The moment the recorded power-off request appeared.
bool WaitForPowerOff(const CHome& home, int timeoutMs, Clock::time_point* at) {
    // Its whole line: the file may be there before the line is.
    if (!Eventually(
            [&] {
                const std::string text = ReadText(home.PowerFile());
                return text.find("poweroff mode=2 ") != std::string::npos && text.back() == '\n';
            },
            timeoutMs)) {
        return false;
    }
    *at = Clock::now();
    return true;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

enum class Away { kMissing, kCorrupt, kLocked };

const char* AwayName(Away away) {
    switch (away) {
        case Away::kMissing:
            return "Missing";
        case Away::kCorrupt:
            return "Corrupt";
        default:
            return "Locked";
    }
}

class DatabaseAwayTest : public e2e::ServiceOnSimTest,
                         public ::testing::WithParamInterface<Away> {};

TEST_P(DatabaseAwayTest, AMainsFailureEndsInThePowerOffOnTimeAndIsRecordedOnceItIsBack) {
    const std::string database = m_home.File("gridwarden.mdb");
    std::unique_ptr<CDatabaseLock> lock;
    switch (GetParam()) {
        case Away::kMissing:
            std::filesystem::remove(database);
            break;
        case Away::kCorrupt:
            WriteText(database, std::string(65536, '\x5a'));
            break;
        case Away::kLocked:
            lock = std::make_unique<CDatabaseLock>(database);
            ASSERT_TRUE(lock->Locked()) << "python3 with its sqlite3 module holds the database";
            break;
    }
    m_home.Settings(Settings(1));
    StartService();
    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("mains fail");
    Clock::time_point warned{};
    ASSERT_TRUE(m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventMainsFailed), 20000,
                                  mark, &warned))
        << ReadText(m_home.File("service.out"));
    Clock::time_point power{};
    ASSERT_TRUE(WaitForPowerOff(m_home, 90000, &power)) << ReadText(m_home.File("service.out"));
    // The countdown's 60 s, its last tick, the sequence's 2 s pause.
    EXPECT_GE(Seconds(power - warned), 60.0);
    EXPECT_LE(Seconds(power - warned), 68.0);

    if (lock) {
        lock->Release();
    } else {
        std::filesystem::copy_file(CHome::Bin() + "gridwarden.mdb", database,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_TRUE(Eventually([&] { return EventRecorded(kEventMainsFailed); }, 60000))
        << "recorded once the database is back";
    StopService();
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseAwayTest,
                         ::testing::Values(Away::kMissing, Away::kCorrupt, Away::kLocked),
                         [](const ::testing::TestParamInfo<Away>& info) {
                             return std::string(AwayName(info.param));
                         });

// The session agent's side: when its receiver started each countdown, and
// how long it was.
class CAgentView : public IAgentHost {
public:
    struct Start {
        int seconds;
        Clock::time_point at;
    };
    std::vector<Start> Starts() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_starts;
    }
    void CountdownStart(int seconds, UINT) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_starts.push_back({seconds, Clock::now()});
    }
    void CountdownCancel() override {}
    void PopupSwitch(bool) override {}
    void ShowPopupLine(const PopupLine&) override {}
    void WarnResult(const WarnResultLine&) override {}
    void PowerItem(const COvfData&) override {}
    void EventBegun(UINT) override {}
    void ShowAbout() override {}
    void PowerAttemptReported(const PowerAttempt&) override {}
    void ServiceStopped() override {}

private:
    std::mutex m_lock;
    std::vector<Start> m_starts;
};

using BusyDatabaseTest = e2e::ServiceOnSimTest;

TEST_F(BusyDatabaseTest, ACountdownKeepsItsTimeWhileTheDatabaseIsHeldThroughIt) {
    constexpr int kSeconds = 20;
    m_home.Settings(
        "[PORTS]\nCOM" + std::to_string(e2e::kCom) + "=" + m_sim.Path() +
        "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(e2e::kCom) +
        "\n[CRISIS]\nisacfaildelay=0\nislowvolt=1\nislowvolttime=" + std::to_string(kSeconds) +
        "\n[POWER]\niscloseups=0\nIssavefile=0\n"
        "[WARNING]\niswindow=1\nissound=0\nscantime=1\n[RECORD]\nisaffair=1\n");
    StartService();
    // The database was there at start: it is held from now on.
    ASSERT_TRUE(Eventually([&] { return ServiceLogHas("connect database success!"); }, 20000));
    CAgentView view;
    CAgentCrisisManager agent(view, nullptr, nullptr, AgentSettings());
    ASSERT_NE(agent.InitEngine("Global\\Ampwarden", CUIntArray(), nullptr, 0, 1024, 128), 0);

    CDatabaseLock lock(m_home.File("gridwarden.mdb"));
    ASSERT_TRUE(lock.Locked()) << "python3 with its sqlite3 module holds the database";
    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("battery low");
    Clock::time_point warned{};
    ASSERT_TRUE(m_watcher.WaitFor(kItemEventWarned, static_cast<int>(kEventBatteryLow), 20000, mark,
                                  &warned));
    // Database work for the service all through the countdown: each reload
    // of the schedule table waits out the busy database.
    std::atomic<bool> asking{true};
    std::thread reloads([&] {
        while (asking) {
            COvfDataGroup reload;
            reload.Add(1, kItemCmdReloadSchedules);
            m_watcher.SendMsg(reload, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // two a second
        }
    });
    Clock::time_point power{};
    const bool poweredOff = WaitForPowerOff(m_home, 90000, &power);
    asking = false;
    reloads.join();
    ASSERT_TRUE(poweredOff) << ReadText(m_home.File("service.out"));
    EXPECT_GE(Seconds(power - warned), kSeconds + 1.0);
    EXPECT_LE(Seconds(power - warned), kSeconds + 6.0) << "the countdown kept its time";

    const std::vector<CAgentView::Start> starts = view.Starts();
    ASSERT_FALSE(starts.empty()) << "the agent showed the countdown";
    // Its last tick, one second after the one that shows 0, is when the
    // service's ran out: the power-off follows that by the sequence's pause.
    const Clock::time_point agentEnd =
        starts.back().at + std::chrono::seconds(starts.back().seconds + 1);
    EXPECT_GE(Seconds(power - agentEnd), 0.0);
    EXPECT_LE(Seconds(power - agentEnd), 5.0) << "the agent's view agrees";

    lock.Release();
    EXPECT_TRUE(Eventually([&] { return EventRecorded(kEventBatteryLow); }, 60000));
    StopService();
}

}  // namespace
