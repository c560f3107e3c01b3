// Guards the History Event Log against the real event database, the same
// suite on SQLite and on MariaDB: whole days compared strictly, newest first
// by e_id, the level filter and its texts, the list filled in pages, the
// three ways of deleting with their checks, the export as RFC 4180 CSV, and
// a refused date range or delete that leaves the list as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dialogdb.h"
#include "dialogtestenv.h"
#include "gwconfig/eventdeletemodel.h"
#include "gwconfig/eventlogmodel.h"

namespace {

const bool kInstalled = (DialogTestEnvironment::Install(), true);

using gwtest::CDialogDb;

const char* const kDateOrder =
    "The first date lies after the second. Choose a first date that is not later than the "
    "second.";

std::time_t Local(int year, int month, int day, int hour, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

class EventLog : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        AW_DIALOG_DB_OR_SKIP(GetParam());
        m_db = std::make_unique<CDialogDb>(GetParam());
        ASSERT_TRUE(m_db->ok());
    }

    void Event(int type, const std::string& date, const std::string& memo = "m",
               const std::string& ip = "USB") {
        const std::string sql = "insert into t_event(et_id,e_ip,e_date,e_memo) values(" +
                                std::to_string(type) + ",'" + ip + "','" + date + "',\"" +
                                COvDB::EscapeText(memo, '"') + "\")";
        ASSERT_TRUE(m_db->Db().ExecuteSQL(sql.c_str())) << sql;
    }

    static std::string Memos(const CEventLogModel& model) {
        std::string out;
        for (const EventLogRow& row : model.Rows()) {
            out += (out.empty() ? "" : " ") + row.memo;
        }
        return out;
    }

    int Events() { return m_db->Count("select count(*) as n from T_Event"); }

    CEventLogModel Model(std::time_t now = Local(2026, 3, 10, 12)) {
        return CEventLogModel(&m_db->Db(), [now] { return now; });
    }

    std::unique_ptr<CDialogDb> m_db;
};

TEST_P(EventLog, StartsWithTheLastThirtyDays) {
    CEventLogModel model = Model(Local(2026, 3, 10, 12));
    EXPECT_EQ(model.from, (EventDay{2026, 2, 8}));
    EXPECT_EQ(model.to, (EventDay{2026, 3, 10}));
    EXPECT_EQ(model.level, CEventLogModel::kAllLevels);
}

TEST_P(EventLog, WholeDaysComparedStrictlyNewestFirstById) {
    // Inserted out of date order: the list follows e_id.
    Event(1058, "2026-03-05 23:59:58", "last_second_but_one");
    Event(1058, "2026-03-01 00:00:00", "first_midnight");
    Event(1058, "2026-03-01 00:00:01", "first_second");
    Event(1058, "2026-03-05 23:59:59", "last_second");
    Event(1058, "2026-03-06 00:00:00", "day_after");
    CEventLogModel model = Model();
    model.from = {2026, 3, 1};
    model.to = {2026, 3, 5};
    std::string message;
    ASSERT_TRUE(model.Query(&message)) << message;
    EXPECT_EQ(Memos(model), "first_second last_second_but_one");
    ASSERT_EQ(model.Rows().size(), 2u);
    const EventLogRow& row = model.Rows()[1];
    EXPECT_EQ(row.time, "2026-03-05 23:59:58");
    EXPECT_EQ(row.level, "Warning Event");
    EXPECT_EQ(row.name, "AC Fail");
    EXPECT_EQ(row.ip, "USB");
    EXPECT_FALSE(model.HasMore());
}

// An event recorded after the clock was put back has a higher id than
// events dated after it: it is still listed, first. Once with few events
// after the window (the primary key walked down to the window), once with
// many (the window's ids taken from the date index).
TEST_P(EventLog, AnEventRecordedAfterTheClockWasPutBackIsListedFirst) {
    for (int i = 0; i < 20; ++i) {
        Event(1058, "2026-03-02 10:" + std::to_string(10 + i) + ":00", "in" + std::to_string(i));
    }
    Event(1058, "2026-03-02 10:15:30", "put_back");
    CEventLogModel model = Model();
    std::string message;
    ASSERT_TRUE(model.Query(&message)) << message;
    ASSERT_EQ(model.Rows().size(), 21u);
    EXPECT_EQ(model.Rows().front().memo, "put_back");
    EXPECT_EQ(model.Rows().back().memo, "in0");

    ASSERT_TRUE(m_db->Db().ExecuteSQL("DELETE * FROM T_Event"));
    for (int i = 0; i < 20; ++i) {
        Event(1058, "2026-01-05 10:00:00", "before");
    }
    for (int i = 0; i < 5; ++i) {
        Event(1058, "2026-03-02 10:0" + std::to_string(i) + ":00", "in" + std::to_string(i));
    }
    for (int i = 0; i < 40; ++i) {
        Event(1058, "2026-04-05 10:00:00", "after");
    }
    Event(1058, "2026-03-02 10:02:30", "put_back");
    ASSERT_TRUE(model.Query(&message)) << message;
    EXPECT_EQ(Memos(model), "put_back in4 in3 in2 in1 in0");
}

TEST_P(EventLog, TheLevelComboChoosesTheLevel) {
    ASSERT_TRUE(m_db->Db().ExecuteSQL(
        "INSERT INTO T_Event_Type (et_id, et_desc, et_level) VALUES (9999, 'Odd', 7)"));
    Event(1066, "2026-03-02 10:00:00", "general");
    Event(1058, "2026-03-02 10:00:00", "warning");
    Event(1057, "2026-03-02 10:00:00", "severe");
    Event(9999, "2026-03-02 10:00:00", "seven");
    CEventLogModel model = Model();
    std::string message;
    const std::pair<int, const char*> cases[] = {
        {0, "general"}, {1, "warning"}, {2, "severe"}, {3, "seven severe warning general"}};
    for (const auto& [level, memos] : cases) {
        model.level = level;
        ASSERT_TRUE(model.Query(&message)) << message;
        EXPECT_EQ(Memos(model), memos) << "level " << level;
    }
    EXPECT_EQ(model.Rows()[0].level, "General  Event") << "a level that is not listed";
    EXPECT_EQ(model.Rows()[1].level, "Severity Event");
}

TEST_P(EventLog, TheListComesInPages) {
    ASSERT_TRUE(m_db->Db().ExecuteSQL("BEGIN"));
    for (int i = 0; i < 1203; ++i) {
        Event(1058, "2026-03-02 10:00:00", std::to_string(i));
    }
    ASSERT_TRUE(m_db->Db().ExecuteSQL("COMMIT"));
    CEventLogModel model = Model();
    std::string message;
    ASSERT_TRUE(model.Query(&message));
    EXPECT_EQ(model.Rows().size(), 500u);
    EXPECT_EQ(model.Rows().front().memo, "1202");
    EXPECT_TRUE(model.HasMore());
    ASSERT_TRUE(model.FetchMore());
    ASSERT_TRUE(model.FetchMore());
    EXPECT_FALSE(model.HasMore());
    EXPECT_FALSE(model.FetchMore());
    ASSERT_EQ(model.Rows().size(), 1203u);
    for (std::size_t i = 1; i < model.Rows().size(); ++i) {
        ASSERT_LT(model.Rows()[i].id, model.Rows()[i - 1].id);
    }
    EXPECT_EQ(model.Rows().back().memo, "0");
}

TEST_P(EventLog, ARangeTheWrongWayRoundIsRefusedAndTheListStays) {
    Event(1058, "2026-03-02 10:00:00");
    CEventLogModel model = Model();
    std::string message;
    ASSERT_TRUE(model.Query(&message));
    ASSERT_EQ(model.Rows().size(), 1u);
    model.from = {2026, 3, 9};
    model.to = {2026, 3, 1};
    EXPECT_FALSE(model.Query(&message));
    EXPECT_EQ(message, kDateOrder);
    EXPECT_EQ(model.Rows().size(), 1u);

    CEventDeleteModel remove([] { return Local(2026, 3, 10, 12); });
    remove.from = {2026, 3, 9};
    remove.to = {2026, 3, 1};
    EXPECT_EQ(remove.Execute(&message), CEventDeleteModel::Step::kRefused);
    EXPECT_EQ(message, kDateOrder);
}

TEST_P(EventLog, DeletingARangeTakesWholeDaysInclusively) {
    Event(1058, "2026-02-28 23:59:59", "before");
    Event(1058, "2026-03-01 00:00:00", "first_midnight");
    Event(1058, "2026-03-03 23:59:59", "last_second");
    Event(1058, "2026-03-04 00:00:00", "after");
    CEventDeleteModel remove([] { return Local(2026, 3, 10, 12); });
    EXPECT_TRUE(remove.DatesEnabled());
    EXPECT_FALSE(remove.DaysEnabled());
    remove.from = {2026, 3, 1};
    remove.to = {2026, 3, 3};
    std::string message;
    ASSERT_EQ(remove.Execute(&message), CEventDeleteModel::Step::kConfirm);
    EXPECT_EQ(remove.Statement(),
              "DELETE FROM T_Event WHERE e_date>=#2026-3-1 00:00:00# and e_date<=#2026-3-3 "
              "23:59:59#");
    CEventLogModel model = Model();
    model.from = {2026, 2, 1};
    ASSERT_TRUE(model.Delete(remove.Statement()));
    EXPECT_EQ(Memos(model), "after before") << "listed again after the delete";
}

TEST_P(EventLog, DeletingBeforeKeepsTodayAndTheDaysAsked) {
    Event(1058, "2026-03-08 23:59:59", "eighth_last");
    Event(1058, "2026-03-09 00:00:00", "ninth_first");
    Event(1058, "2026-03-10 11:00:00", "today");
    CEventDeleteModel remove([] { return Local(2026, 3, 10, 12); });
    remove.mode = CEventDeleteModel::Mode::kBefore;
    std::string message;
    ASSERT_EQ(remove.Execute(&message), CEventDeleteModel::Step::kConfirm);
    EXPECT_EQ(remove.Statement(), "DELETE FROM T_Event WHERE e_date<=#2026-3-8 23:59:59# ");
    CEventLogModel model = Model();
    ASSERT_TRUE(model.Delete(remove.Statement()));
    EXPECT_EQ(Events(), 2);

    remove.days = "5000";
    EXPECT_EQ(remove.Execute(&message), CEventDeleteModel::Step::kReset);
    EXPECT_EQ(remove.days, "1") << "put back, and nothing deleted";
    EXPECT_EQ(message,
              "5000 days are too many: the days are reset to 1. Enter 1 to 1000 days, or "
              "choose Delete All Record.")
        << "the user is told";
    EXPECT_EQ(Events(), 2);
    remove.days = "10001";
    EXPECT_EQ(remove.Execute(&message), CEventDeleteModel::Step::kRefused);
    EXPECT_EQ(message, "Please enter an integer between 1 and 10000.");

    remove.mode = CEventDeleteModel::Mode::kAll;
    EXPECT_FALSE(remove.DatesEnabled());
    EXPECT_FALSE(remove.DaysEnabled());
    ASSERT_EQ(remove.Execute(&message), CEventDeleteModel::Step::kConfirm);
    ASSERT_TRUE(model.Delete(remove.Statement()));
    EXPECT_EQ(Events(), 0);
    EXPECT_TRUE(model.Rows().empty());
}

TEST_P(EventLog, ARefusedDeleteLeavesTheListAsItWas) {
    const char* refuse =
        GetParam() == Backend::kSqlite
            ? "CREATE TRIGGER keep BEFORE DELETE ON T_Event BEGIN SELECT RAISE(ABORT, 'kept'); END"
            : "CREATE TRIGGER keep BEFORE DELETE ON T_Event FOR EACH ROW SIGNAL SQLSTATE '45000' "
              "SET MESSAGE_TEXT = 'kept'";
    ASSERT_TRUE(m_db->Db().ExecuteSQL(refuse));
    Event(1058, "2026-03-02 10:00:00", "one");
    Event(1058, "2026-03-03 10:00:00", "two");
    CEventLogModel model = Model();
    std::string message;
    ASSERT_TRUE(model.Query(&message));
    EXPECT_FALSE(model.Delete("DELETE * FROM T_Event"));
    EXPECT_EQ(Memos(model), "two one");
    EXPECT_EQ(Events(), 2);
}

TEST_P(EventLog, ExportWritesTheListedEventsAsCsv) {
    Event(1058, "2026-03-02 10:00:00", "plain");
    Event(1057, "2026-03-03 10:00:00", "with, comma and \"quotes\"\r\nand a line", "COM1, 2400");
    Event(1058, "2026-01-01 10:00:00", "outside the range");
    CEventLogModel model = Model();
    std::string message;
    ASSERT_TRUE(model.Query(&message));
    TempDir dir("export");
    int written = 0;
    ASSERT_TRUE(model.Export(dir.file("events.csv"), &written, &message)) << message;
    EXPECT_EQ(written, 2);
    EXPECT_EQ(ReadText(dir.file("events.csv")),
              "Time,Level,Name,IP address,Memo\r\n"
              "2026-03-03 10:00:00,Severity Event,Battery Voltage Low,\"COM1, 2400\","
              "\"with, comma and \"\"quotes\"\"\r\nand a line\"\r\n"
              "2026-03-02 10:00:00,Warning Event,AC Fail,USB,plain\r\n");

    // A folder that cannot be written: a message, and no file.
    EXPECT_FALSE(model.Export("/proc/events.csv", &written, &message));
    EXPECT_EQ(message, "The file /proc/events.csv could not be written; nothing was exported.");
}

INSTANTIATE_TEST_SUITE_P(Backends, EventLog, ::testing::Values(Backend::kSqlite, Backend::kMariaDb),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

TEST(EventLogWithoutDatabase, AQueryFailsQuietlyWithAnEmptyList) {
    CEventLogModel model(nullptr);
    std::string message;
    EXPECT_FALSE(model.Query(&message));
    EXPECT_TRUE(model.Rows().empty());
    EXPECT_EQ(message, "The list cannot be read from the event database now.");
}

}  // namespace
