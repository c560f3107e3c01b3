// Guards the schedule editor: the checks of a task (a start time, a task
// that runs once lying ahead, weekly days 0-6, a day count, minutes that the
// runner's 16-bit seconds hold, as its own rules say), the columns' texts,
// and adding, changing and deleting rows of T_Schedule on SQLite and on
// MariaDB, read back as the service's runner reads them, and the runner
// itself running what the editor stored.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "awservice/schedulerules.h"
#include "awservice/schedulerunner.h"
#include "awservice/servicedatabase.h"
#include "contracts/ovlmsg.h"
#include "dialogdb.h"
#include "dialogtestenv.h"
#include "gwconfig/schedulemodel.h"

namespace {

const bool kInstalled = (DialogTestEnvironment::Install(), true);

using gwtest::CDialogDb;

std::time_t Local(int year, int month, int day, int hour, int minute = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

const std::time_t kNow = Local(2026, 3, 10, 12, 30);

SYSTEMTIME At(int year, int month, int day, int hour, int minute) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    return t;
}

struct EditCase {
    const char* name;
    std::function<void(CScheduleEditModel&)> edit;
    const char* stored;  // "state type week wait sleep" when accepted
    const char* refusal;
};

class ScheduleEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(ScheduleEdit, ChecksTheTaskBeforeItIsStored) {
    const EditCase& c = GetParam();
    CScheduleEditModel model([] { return kNow; });
    c.edit(model);
    ScheduleRow row;
    std::string message;
    const bool ok = model.Validate(&row, &message);
    EXPECT_EQ(message, c.refusal);
    if (ok) {
        EXPECT_EQ(std::to_string(row.state) + " " + std::to_string(row.type) + " " + row.week +
                      " " + std::to_string(row.wait) + " " + std::to_string(row.sleep),
                  c.stored);
    }
}

const EditCase kEditCases[] = {
    {"new_task_runs_at_the_next_hour", [](CScheduleEditModel&) {}, "0 0  0 0", ""},
    {"once_in_the_past", [](CScheduleEditModel& m) { m.begin = At(2026, 3, 10, 12, 0); }, "",
     "A task that runs once must start in the future; this start time has passed."},
    {"daily_in_the_past_is_fine",
     [](CScheduleEditModel& m) {
         m.repeat = 1;
         m.begin = At(2026, 1, 1, 3, 0);
     },
     "0 1  0 0", ""},
    {"no_such_day", [](CScheduleEditModel& m) { m.begin = At(2026, 2, 30, 3, 0); }, "",
     "Enter a start time."},
    {"weekly_days_sorted",
     [](CScheduleEditModel& m) {
         m.repeat = 2;
         m.week = "531";
     },
     "0 2 135 0 0", ""},
    {"weekly_digit_7",
     [](CScheduleEditModel& m) {
         m.repeat = 2;
         m.week = "17";
     },
     "", "Choose at least one day of the week (the digits 0 Sunday to 6 Saturday)."},
    {"weekly_without_a_day", [](CScheduleEditModel& m) { m.repeat = 2; }, "",
     "Choose at least one day of the week (the digits 0 Sunday to 6 Saturday)."},
    {"weekly_with_a_quote",
     [](CScheduleEditModel& m) {
         m.repeat = 2;
         m.week = "1'";
     },
     "", "Choose at least one day of the week (the digits 0 Sunday to 6 Saturday)."},
    {"every_3_days",
     [](CScheduleEditModel& m) {
         m.repeat = 4;
         m.everyDays = "3";
     },
     "0 4 3 0 0", ""},
    {"every_0_days",
     [](CScheduleEditModel& m) {
         m.repeat = 4;
         m.everyDays = "0";
     },
     "", "Enter the number of days between the runs, from 1 to 3650."},
    {"self_test_minutes_most",
     [](CScheduleEditModel& m) {
         m.task = 2;
         m.wait = "1092";
     },
     "2 0  1092 0", ""},
    {"self_test_minutes_beyond_16_bits",
     [](CScheduleEditModel& m) {
         m.task = 2;
         m.wait = "1093";
     },
     "", "Enter the minutes of the task, from 1 to 1092."},
    {"turn_off_and_on",
     [](CScheduleEditModel& m) {
         m.task = 4;
         m.wait = "2";
         m.sleep = "30";
     },
     "4 0  2 30", ""},
    {"restart_minutes_beyond_16_bits",
     [](CScheduleEditModel& m) {
         m.task = 4;
         m.sleep = "2000";
     },
     "", "Enter the minutes until the UPS restarts, from 1 to 1092."},
    // A task without a duration stores none, whatever the hidden edit says.
    {"ten_seconds_ignores_minutes",
     [](CScheduleEditModel& m) {
         m.task = 0;
         m.wait = "x";
     },
     "0 0  0 0", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, ScheduleEdit, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScheduleLimits, TheMostMinutesAreWhatTheRunnerSends) {
    Schedule s;
    s.state = 4;
    s.wait = kScheduleMinutesMost;
    s.sleep = kScheduleMinutesMost;
    ScheduleCommand command;
    EXPECT_EQ(ScheduleCommandFor(s, command), ScheduleCommandResult::kSend);
    s.wait = kScheduleMinutesMost + 1;
    EXPECT_EQ(ScheduleCommandFor(s, command), ScheduleCommandResult::kTooLong);
}

TEST(ScheduleTexts, ColumnsSayWhatTheRowDoes) {
    ScheduleRow row;
    row.state = 4;
    row.wait = 2;
    row.sleep = 30;
    row.type = 2;
    row.week = "135";
    row.begin = At(2026, 3, 11, 3, 0);
    EXPECT_EQ(ScheduleTaskText(row), "Turn off UPS and Restart after Specified Minutes");
    EXPECT_EQ(ScheduleCycleText(row), "EveryWeek Mon, Wed, Fri");
    EXPECT_EQ(ScheduleRunningText(row), "off after 2 minutes, on after 30 minutes");
    EXPECT_EQ(ScheduleStartText(row), "2026-03-11 03:00:00");
    row.type = 4;
    row.week = "3";
    row.state = 7;
    EXPECT_EQ(ScheduleCycleText(row), "every 3 days");
    EXPECT_EQ(ScheduleTaskText(row), "unknown task 7");
}

TEST(ScheduleWeekDays, TheBoxesFollowTheDigits) {
    CScheduleEditModel model([] { return kNow; });
    model.SetWeekDay(5, true);
    model.SetWeekDay(1, true);
    model.SetWeekDay(5, true);
    EXPECT_EQ(model.week, "15");
    EXPECT_TRUE(model.WeekDay(1));
    model.SetWeekDay(1, false);
    EXPECT_EQ(model.week, "5");
    EXPECT_FALSE(model.WeekDay(1));
}

class ScheduleTable : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        AW_DIALOG_DB_OR_SKIP(GetParam());
        m_db = std::make_unique<CDialogDb>(GetParam());
        ASSERT_TRUE(m_db->ok());
    }
    std::unique_ptr<CDialogDb> m_db;
};

TEST_P(ScheduleTable, AddChangeAndDeleteAsTheRunnerReadsThem) {
    CScheduleTable table(m_db->Db());
    std::vector<ScheduleRow> rows;
    ASSERT_TRUE(table.List(&rows));
    EXPECT_TRUE(rows.empty()) << "no planned tasks ship";

    CScheduleEditModel weekly([] { return kNow; });
    weekly.task = 2;
    weekly.wait = "15";
    weekly.repeat = 2;
    weekly.week = "135";
    weekly.begin = At(2026, 3, 11, 3, 0);
    ScheduleRow row;
    std::string message;
    ASSERT_TRUE(weekly.Validate(&row, &message)) << message;
    ASSERT_TRUE(table.Add(&row));
    EXPECT_EQ(row.id, 1);
    ScheduleRow second = row;
    ASSERT_TRUE(table.Add(&second));
    EXPECT_EQ(second.id, 2) << "appended after the last";

    ASSERT_TRUE(table.List(&rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].state, 2);
    EXPECT_EQ(rows[0].wait, 15);
    EXPECT_EQ(rows[0].type, 2);
    EXPECT_EQ(rows[0].week, "135");
    EXPECT_EQ(ScheduleStartText(rows[0]), "2026-03-11 03:00:00");

    CScheduleEditModel change(rows[0], [] { return kNow; });
    EXPECT_EQ(change.week, "135");
    EXPECT_EQ(change.wait, "15");
    change.repeat = 4;
    change.everyDays = "7";
    ASSERT_TRUE(change.Validate(&row, &message)) << message;
    EXPECT_EQ(row.id, 1);
    ASSERT_TRUE(table.Change(row));
    ASSERT_TRUE(table.Remove(2));
    ASSERT_TRUE(table.List(&rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, 4);
    EXPECT_EQ(rows[0].week, "7");
}

// A member of a channel of the test's own that keeps the commands it gets.
class CCommandPeer : public COvLMsg {
public:
    ~CCommandPeer() override { LeaveEngine(); }
    bool Join() { return InitEngine("Test\\schedules", CUIntArray(), nullptr, 0, 1024, 128) != 0; }
    void OnReceive(COvfDataGroup* group, UINT) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < group->GetSize(); ++i) {
            const COvfData& item = group->GetAt(i);
            std::string words = std::to_string(group->GetID(i));
            if (item.Get_BufferLength() == 8) {
                WORD w[4];
                std::memcpy(w, item.Get_Buffer(), 8);
                for (WORD v : w) {
                    words += " " + std::to_string(v);
                }
            }
            m_commands.push_back(words);
        }
    }
    // "item word word word word" of each command, once count have come.
    std::vector<std::string> Commands(std::size_t count) {
        for (int i = 0; i < 1000 && Count() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }

private:
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands.size();
    }
    std::mutex m_mutex;
    std::vector<std::string> m_commands;
};

// The editor and the service's runner together, on one database: what the
// dialog stores is what the runner reads, runs when it is due and sends to
// the UPS module, and an every-N-days task's next start, which the runner
// writes, is what the dialog lists.
TEST_P(ScheduleTable, TheServicesRunnerRunsWhatTheEditorStored) {
    WriteText(DialogTestEnvironment::Home().file("ampwarden.ini"), m_db->SettingsSection());
    CScheduleTable table(m_db->Db());
    // Turn the UPS off 2 minutes after 03:00 on Mondays, Wednesdays and
    // Fridays, and back on 30 minutes later.
    CScheduleEditModel weekly([] { return kNow; });
    weekly.task = 4;
    weekly.wait = "2";
    weekly.sleep = "30";
    weekly.repeat = 2;
    weekly.SetWeekDay(5, true);
    weekly.SetWeekDay(1, true);
    weekly.SetWeekDay(3, true);
    weekly.begin = At(2026, 3, 11, 3, 0);
    // A self-test of 15 minutes every third day from the 11th at noon.
    CScheduleEditModel everyThird([] { return kNow; });
    everyThird.task = 2;
    everyThird.wait = "15";
    everyThird.repeat = 4;
    everyThird.everyDays = "3";
    everyThird.begin = At(2026, 3, 11, 12, 0);
    for (CScheduleEditModel* edit : {&weekly, &everyThird}) {
        ScheduleRow row;
        std::string message;
        ASSERT_TRUE(edit->Validate(&row, &message)) << message;
        ASSERT_TRUE(table.Add(&row));
    }

    CServiceDatabase service;
    ASSERT_EQ(service.Connect(), 1);
    CCommandPeer ups;
    COvLMsg sender;
    ASSERT_TRUE(ups.Join());
    ASSERT_NE(sender.InitEngine("Test\\schedules", CUIntArray(), nullptr, 0, 1024, 128), 0);
    std::time_t now = Local(2026, 3, 11, 2, 59) + 59;
    CScheduleRunner runner(&service, [&now] { return now; });
    runner.SetSender(&sender);
    ASSERT_EQ(runner.Schedules().size(), 2u);

    now += 1;  // Wednesday, 03:00:00
    EXPECT_EQ(runner.CheckPass(), 1);
    now = Local(2026, 3, 12, 3, 0);
    EXPECT_EQ(runner.CheckPass(), 0) << "Thursday";
    now = Local(2026, 3, 13, 3, 0);
    EXPECT_EQ(runner.CheckPass(), 1) << "Friday";
    now = Local(2026, 3, 14, 11, 59) + 59;
    EXPECT_EQ(runner.CheckPass(), 0) << "Saturday: no turn-off, the self-test not yet";
    now += 1;  // three days after the 11th at noon
    EXPECT_EQ(runner.CheckPass(), 1);
    EXPECT_EQ(ups.Commands(3),
              (std::vector<std::string>{"770 65535 120 65535 1800", "770 65535 120 65535 1800",
                                        "769 65535 900 65535 0"}));
    sender.LeaveEngine();

    std::vector<ScheduleRow> rows;
    ASSERT_TRUE(table.List(&rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(ScheduleStartText(rows[1]), "2026-03-14 12:00:00") << "the next run counts from here";
    EXPECT_EQ(ScheduleCycleText(rows[0]), "EveryWeek Mon, Wed, Fri");
    std::remove(DialogTestEnvironment::Home().file("ampwarden.ini").c_str());
}

INSTANTIATE_TEST_SUITE_P(Backends, ScheduleTable,
                         ::testing::Values(Backend::kSqlite, Backend::kMariaDb),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
