// Guards the schedule runner: the five repetitions and five task kinds with
// their command words, the 16-bit refusal, and the runner on a real table
// and channel with an injected clock: a task runs once in its due second,
// once after a pass that came late (a skipped second, a suspend), never
// twice when the clock steps back, never when it was due before the start;
// an every-N-days task moves its s_begin in the table; unknown kinds send
// nothing.
#include "awservice/schedulerunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "awservice/servicedatabase.h"
#include "contracts/items.h"
#include "servicedbhome.h"
#include "servicefixture.h"

namespace {

using awtest::CServiceDbHome;

class UtcZone : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};

std::time_t Utc(int y, int mo, int d, int h, int mi, int s) {
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return timegm(&t);
}

Schedule Row(int type, const char* week, int y, int mo, int d, int h, int mi, int s) {
    Schedule row;
    row.type = type;
    row.week = week;
    row.begin = SYSTEMTIME{
        static_cast<WORD>(y),  static_cast<WORD>(mo), 0, static_cast<WORD>(d), static_cast<WORD>(h),
        static_cast<WORD>(mi), static_cast<WORD>(s),  0};
    return row;
}

using Rules = UtcZone;

TEST_F(Rules, EachRepetitionFallsDueAtItsLatestMoment) {
    struct Case {
        const char* what;
        Schedule row;
        std::time_t now;
        std::time_t due;  // 0: none
    };
    // 2026-03-02 is a Monday.
    const Case cases[] = {
        {"once, reached", Row(0, "", 2026, 3, 2, 8, 0, 0), Utc(2026, 3, 2, 8, 0, 0),
         Utc(2026, 3, 2, 8, 0, 0)},
        {"once, ahead", Row(0, "", 2026, 3, 2, 8, 0, 0), Utc(2026, 3, 2, 7, 59, 59), 0},
        {"daily, today", Row(1, "", 2020, 1, 1, 8, 0, 0), Utc(2026, 3, 2, 9, 0, 0),
         Utc(2026, 3, 2, 8, 0, 0)},
        {"daily, yesterday", Row(1, "", 2020, 1, 1, 8, 0, 0), Utc(2026, 3, 2, 7, 0, 0),
         Utc(2026, 3, 1, 8, 0, 0)},
        {"weekly 135 on Wednesday", Row(2, "135", 2020, 1, 1, 8, 0, 0), Utc(2026, 3, 4, 8, 0, 0),
         Utc(2026, 3, 4, 8, 0, 0)},
        {"weekly 135 on Thursday", Row(2, "135", 2020, 1, 1, 8, 0, 0), Utc(2026, 3, 5, 9, 0, 0),
         Utc(2026, 3, 4, 8, 0, 0)},
        {"weekly 135 on Sunday", Row(2, "135", 2020, 1, 1, 8, 0, 0), Utc(2026, 3, 8, 9, 0, 0),
         Utc(2026, 3, 6, 8, 0, 0)},
        {"weekly without a day", Row(2, "", 2020, 1, 1, 8, 0, 0), Utc(2026, 3, 8, 9, 0, 0), 0},
        {"monthly", Row(3, "", 2020, 1, 15, 8, 0, 0), Utc(2026, 3, 20, 0, 0, 0),
         Utc(2026, 3, 15, 8, 0, 0)},
        {"monthly on the 31st in April", Row(3, "", 2020, 1, 31, 8, 0, 0),
         Utc(2026, 4, 30, 23, 0, 0), Utc(2026, 3, 31, 8, 0, 0)},
        {"every 3 days", Row(4, "3", 2026, 3, 1, 8, 0, 0), Utc(2026, 3, 4, 8, 0, 0),
         Utc(2026, 3, 4, 8, 0, 0)},
        {"every 3 days, ahead", Row(4, "3", 2026, 3, 1, 8, 0, 0), Utc(2026, 3, 4, 7, 59, 59), 0},
        {"every 0 days", Row(4, "0", 2026, 3, 1, 8, 0, 0), Utc(2026, 3, 4, 8, 0, 0), 0},
        {"unknown repetition", Row(7, "", 2026, 3, 1, 8, 0, 0), Utc(2026, 3, 4, 8, 0, 0), 0},
    };
    for (const Case& c : cases) {
        std::optional<std::time_t> due = LatestDue(c.row, c.now);
        EXPECT_EQ(due.value_or(0), c.due) << c.what;
    }
}

TEST_F(Rules, EveryNDaysKeepsItsCadenceWhenItRunsLate) {
    Schedule row = Row(4, "3", 2026, 3, 1, 8, 0, 0);
    EXPECT_EQ(NextEveryNDaysBegin(row, Utc(2026, 3, 4, 8, 0, 0)), Utc(2026, 3, 4, 8, 0, 0));
    EXPECT_EQ(NextEveryNDaysBegin(row, Utc(2026, 3, 4, 8, 0, 5)), Utc(2026, 3, 4, 8, 0, 0));
    // Off for eight days: one run, and the next one three days after the
    // last moment of the cadence that passed.
    EXPECT_EQ(NextEveryNDaysBegin(row, Utc(2026, 3, 9, 12, 0, 0)), Utc(2026, 3, 7, 8, 0, 0));
}

TEST(ScheduleCommand, EachKindSendsItsWordsAndTooLongDurationsAreRefused) {
    struct Case {
        int state, wait, sleep;
        ScheduleCommandResult result;
        UINT item;
        WORD seconds, restore;
    };
    using R = ScheduleCommandResult;
    const Case cases[] = {
        {0, 99, 99, R::kSend, kItemCmdUpsSelfTest, 10, 0},
        {1, 99, 99, R::kSend, kItemCmdUpsSelfTest, 0xFFFF, 0},
        {2, 3, 99, R::kSend, kItemCmdUpsSelfTest, 180, 0},
        {3, 1092, 0, R::kSend, kItemCmdUpsTurnOff, 65520, 0},
        {3, 1093, 0, R::kTooLong, 0, 0, 0},
        {3, -1, 0, R::kTooLong, 0, 0, 0},
        {4, 2, 30, R::kSend, kItemCmdUpsTurnOff, 120, 1800},
        {4, 2, 1200, R::kTooLong, 0, 0, 0},
        {5, 2, 2, R::kNone, 0, 0, 0},
        {-1, 2, 2, R::kNone, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.wait));
        Schedule row;
        row.state = c.state;
        row.wait = c.wait;
        row.sleep = c.sleep;
        ScheduleCommand command;
        ASSERT_EQ(ScheduleCommandFor(row, command), c.result);
        if (c.result == R::kSend) {
            EXPECT_EQ(command.item, c.item);
            EXPECT_EQ(command.words[0], 0xFFFF);
            EXPECT_EQ(command.words[1], c.seconds);
            EXPECT_EQ(command.words[2], 0xFFFF);
            EXPECT_EQ(command.words[3], c.restore);
        }
    }
}

// The runner on a real table and channel: rows are written into the
// database, commands are received by another member.
class RunnerTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        AW_SKIP_WITHOUT_SERVER(GetParam());
        setenv("TZ", "UTC0", 1);
        tzset();
        m_home = std::make_unique<CServiceDbHome>(GetParam());
        ASSERT_TRUE(m_home->ok());
        ASSERT_EQ(m_db.Connect(), 1);
        ASSERT_EQ(m_home->Connect(m_check), 1);
        ASSERT_NE(m_check.ExecuteSQL("delete from T_Schedule"), 0);
        const std::string channel = awtest::TestChannel();
        ASSERT_TRUE(m_sender.Join(channel));
        ASSERT_TRUE(m_ups.Join(channel));
    }

    void AddRow(int id, int state, int type, const char* week, const char* begin, int wait = 0,
                int sleep = 0) {
        char sql[300];
        std::snprintf(sql, sizeof sql,
                      "insert into T_Schedule(s_id,s_begin,s_week,s_state,s_sleep,s_wait,s_type) "
                      "values (%d,'%s','%s',%d,%d,%d,%d)",
                      id, begin, week, state, sleep, wait, type);
        ASSERT_NE(m_check.ExecuteSQL(sql), 0) << sql;
    }

    std::unique_ptr<CScheduleRunner> Runner() {
        auto runner = std::make_unique<CScheduleRunner>(&m_db, [this] { return m_now; });
        runner->SetSender(&m_sender);
        return runner;
    }

    // Commands the UPS side received: item id and the four words.
    std::vector<std::pair<UINT, std::vector<WORD>>> Received(std::size_t expected) {
        if (expected > 0) {
            awtest::EventuallyTrue([&] { return Count() >= expected; });
        } else {
            // Deliberate: time in which a command that must not come would arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::vector<std::pair<UINT, std::vector<WORD>>> out;
        for (const COvfDataGroup& g : m_ups.Groups()) {
            for (int i = 0; i < g.GetSize(); ++i) {
                const COvfData& item = g.GetAt(i);
                const BYTE* bytes = item.Get_Buffer();
                std::vector<WORD> words(4);
                if (bytes != nullptr && item.Get_BufferLength() == 8) {
                    std::memcpy(words.data(), bytes, 8);
                }
                out.emplace_back(g.GetID(i), words);
            }
        }
        return out;
    }
    std::size_t Count() {
        std::size_t n = 0;
        for (const COvfDataGroup& g : m_ups.Groups()) {
            n += static_cast<std::size_t>(g.GetSize());
        }
        return n;
    }

    std::time_t m_now = Utc(2026, 3, 2, 7, 59, 58);
    std::unique_ptr<CServiceDbHome> m_home;
    CServiceDatabase m_db;
    COvDB m_check;
    awtest::CPeer m_sender;
    awtest::CPeer m_ups;
};

TEST_P(RunnerTest, ATaskRunsOnceInItsSecondAndNeverTwiceWhenTheClockStepsBack) {
    AddRow(1, 0, 1, "", "2026-01-01 08:00:00");  // self-test 10 s, daily at 08:00:00
    auto runner = Runner();
    for (; m_now <= Utc(2026, 3, 2, 8, 0, 3); ++m_now) {
        runner->CheckPass();
    }
    // The clock is set back over the moment it ran; it passes again.
    for (m_now = Utc(2026, 3, 2, 7, 59, 50); m_now <= Utc(2026, 3, 2, 8, 0, 5); ++m_now) {
        runner->CheckPass();
    }
    auto received = Received(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, kItemCmdUpsSelfTest);
    EXPECT_EQ(received[0].second, (std::vector<WORD>{0xFFFF, 10, 0xFFFF, 0}));
    // The next day it runs again.
    m_now = Utc(2026, 3, 3, 8, 0, 0);
    runner->CheckPass();
    EXPECT_EQ(Received(2).size(), 2u);
}

TEST_P(RunnerTest, APassThatComesLateRunsWhatFellDueOnce) {
    AddRow(1, 3, 1, "", "2026-01-01 08:00:00", 2);  // turn-off after 2 min, daily
    AddRow(2, 2, 0, "", "2026-03-02 08:00:01", 1);  // self-test 1 min, once
    AddRow(3, 0, 0, "", "2026-03-02 07:00:00");     // once, before the start: never
    auto runner = Runner();
    runner->CheckPass();
    m_now = Utc(2026, 3, 2, 8, 0, 6);  // the seconds between were skipped
    EXPECT_EQ(runner->CheckPass(), 2);
    // A three-day suspend: the daily task runs once, not three times.
    m_now = Utc(2026, 3, 5, 12, 0, 0);
    EXPECT_EQ(runner->CheckPass(), 1);
    auto received = Received(3);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].first, kItemCmdUpsTurnOff);
    EXPECT_EQ(received[0].second, (std::vector<WORD>{0xFFFF, 120, 0xFFFF, 0}));
    EXPECT_EQ(received[1].second, (std::vector<WORD>{0xFFFF, 60, 0xFFFF, 0}));
    EXPECT_EQ(received[2].first, kItemCmdUpsTurnOff);
}

TEST_P(RunnerTest, EveryNDaysMovesItsBeginInTheTable) {
    AddRow(1, 4, 4, "3", "2026-02-27 08:00:00", 2, 30);  // due 2026-03-02 08:00:00
    AddRow(2, 0, 4, "3", "2026-02-27 08:00:00");         // after the reload, same pass
    auto runner = Runner();
    m_now = Utc(2026, 3, 2, 8, 0, 0);
    EXPECT_EQ(runner->CheckPass(), 2);
    auto received = Received(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].second, (std::vector<WORD>{0xFFFF, 120, 0xFFFF, 1800}));
    ASSERT_EQ(m_check.Open("select * from T_Schedule order by s_id"), 1);
    m_check.MoveFirst();
    SYSTEMTIME begin = m_check.GetDateTimeValue("s_begin");
    EXPECT_EQ(begin.wMonth, 3);
    EXPECT_EQ(begin.wDay, 2);
    EXPECT_EQ(begin.wHour, 8);
    std::vector<Schedule> list = runner->Schedules();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].begin.wDay, 2) << "the table was read again";
    // Three days on it runs again.
    m_now = Utc(2026, 3, 5, 8, 0, 0);
    EXPECT_EQ(runner->CheckPass(), 2);
}

TEST_P(RunnerTest, UnknownKindsAndTooLongDurationsSendNothing) {
    AddRow(1, 9, 1, "", "2026-01-01 08:00:00");
    AddRow(2, 1, 9, "", "2026-01-01 08:00:00");
    AddRow(3, 3, 1, "", "2026-01-01 08:00:00", 5000);
    auto runner = Runner();
    EXPECT_EQ(runner->Schedules().size(), 3u) << "rows of unknown kinds are kept and checked";
    m_now = Utc(2026, 3, 2, 8, 0, 0);
    EXPECT_EQ(runner->CheckPass(), 0);
    EXPECT_TRUE(Received(0).empty());
}

TEST_P(RunnerTest, AReloadReadsTheTableAgain) {
    auto runner = Runner();
    EXPECT_TRUE(runner->Schedules().empty());
    AddRow(5, 0, 1, "", "2026-01-01 08:00:00");
    EXPECT_EQ(runner->Load(), 1);
    ASSERT_EQ(runner->Schedules().size(), 1u);
    EXPECT_EQ(runner->Schedules()[0].id, 5);
    // A runner without a database has an empty list and sends nothing.
    CScheduleRunner none(nullptr);
    EXPECT_EQ(none.Load(), 0);
    EXPECT_EQ(none.CheckPass(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RunnerTest,
                         ::testing::Values(Backend::kSqlite, Backend::kMariaDb),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

TEST(RunnerThread, PassesRunOnItsOwnThreadUntilItIsShutDown) {
    awtest::EnsureApp();
    std::atomic<int> passes{0};
    {
        CScheduleRunner runner(nullptr, [&] {
            ++passes;
            return std::time(nullptr);
        });
        ASSERT_EQ(runner.CreateThread(0), 1);
        EXPECT_TRUE(awtest::EventuallyTrue([&] { return passes.load() >= 2; }, 5000));
        EXPECT_EQ(runner.ShutdownThread(), 1);
    }
}

}  // namespace
