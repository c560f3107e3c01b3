// Guards the facade's behaviour on both backends (embedded SQLite file, real MariaDB server): the
// cursor, the getters' conversions and defaults, the Jet statements the programs send, escaped
// receiver names, failing statements that leave nothing half-done, numbers under a comma-decimal
// locale, and a failed connection that is tried again after its pause.
#include "ovdb/ovdb.h"
#include "ovdb/ovadoex.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbtestenv.h"
#include "ovapi/numbertext.h"
#include "ovdb/dbsettings.h"
#include "support/commalocale.h"

namespace {

const bool kInstalled = (DbTestEnvironment::Install(), true);

// The statements as the programs format them.
std::string InsertEvent(int id, const char* link, const char* date, const char* memo) {
    char sql[1024];
    std::snprintf(sql, sizeof(sql),
                  "insert into t_event(et_id,e_ip,e_date,e_memo) values(%d,'%s','%s',\"%s\")", id,
                  COvDB::EscapeText(link).c_str(), date, COvDB::EscapeText(memo, '"').c_str());
    return sql;
}

std::string ViewerSelect(const char* from, const char* to, int level = -1) {
    std::string sql =
        "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN "
        "T_Event_type ON T_Event.et_id = T_Event_type.et_id where e_date>#" +
        std::string(from) + "# and e_date<#" + to + "#";
    if (level >= 0) {
        sql += " and et_Level=" + std::to_string(level);
    }
    return sql + " order by e_id desc";
}

std::string InsertReceiver(int event, int channel, const std::string& name,
                           const std::string& target, int userId) {
    char sql[2048];
    std::snprintf(sql, sizeof(sql),
                  "INSERT INTO T_WarnDef (et_id, wt_id,wd_user,wd_target,wd_desc,wd_memo,wd_userid,"
                  "wd_active) VALUES (%d, %d,\"%s\",\"%s\",\"%s\",\"%s\",%d,%d)",
                  event, channel, COvDB::EscapeText(name, '"').c_str(),
                  COvDB::EscapeText(target, '"').c_str(), "", "", userId, 1);
    return sql;
}

class FacadeTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::kSqlite) {
            file_ = dir_.file("gridwarden.mdb");
            WriteText(file_, "");  // an empty file is an empty database, let in to be built
            ASSERT_EQ(db_->Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file_ +
                                    ";Allow Empty=1")
                                       .c_str()),
                      1);
        } else {
            AW_REQUIRE_MARIADB();
            server_ = std::make_unique<PrivateMariaDb>();
            ASSERT_TRUE(server_->ok());
            ASSERT_EQ(server_->Connect(*db_), 1);
        }
        for (const std::string& sql : TestSchema(GetParam())) {
            ASSERT_NE(db_->ExecuteSQL(sql.c_str()), 0) << sql;
        }
        ASSERT_NE(db_->ExecuteSQL("INSERT INTO T_Event_Type (et_id, et_desc, et_level, et_mask, "
                                  "et_param, et_param_type, et_value1, et_value2) VALUES (1058, "
                                  "'Utility Fail', 2, 1, 560, 3, 1.5, 0.25)"),
                  0);
        ASSERT_NE(db_->ExecuteSQL("INSERT INTO T_Event_Type (et_id, et_desc, et_level) VALUES "
                                  "(1074, 'Utility Restore', 0)"),
                  0);
    }
    void TearDown() override {
        db_.reset();
        server_.reset();
    }

    bool IsSqlite() const { return GetParam() == Backend::kSqlite; }

    int Count(const char* table) {
        std::string sql = std::string("select count(*) as n from ") + table;
        if (db_->Open(sql.c_str()) != 1 || db_->MoveFirst() != 1) {
            return -1;
        }
        return db_->GetIntValue("n");
    }

    TempDir dir_{"ovdb"};
    std::string file_;
    std::unique_ptr<PrivateMariaDb> server_;
    std::unique_ptr<COvDB> db_ = std::make_unique<COvDB>();
};

TEST_P(FacadeTest, EmptyResultHasNoRowsButMoveFirstSucceeds) {
    ASSERT_EQ(db_->Open(ViewerSelect("2026-3-1 0:0:0", "2026-3-31 23:59:59").c_str()), 1);
    EXPECT_EQ(db_->MoveFirst(), 1);
    EXPECT_EQ(db_->GetRecordCount(), 0);
    EXPECT_EQ(db_->IsEof(), 1);
    EXPECT_EQ(db_->MoveNext(), 0);
    LogCapture log;
    EXPECT_EQ(db_->GetIntValue("e_id"), 0);
    EXPECT_STREQ(db_->GetStringValue("e_memo"), "");
    EXPECT_NE(log.Text().find("GetIntValueEx(LPCSTR lpFieldName) fail!"), std::string::npos);
}

TEST_P(FacadeTest, WalksTheViewerQueryNewestFirstAndEndsAsTheBackendDoes) {
    // e_id order, not date order: the newest row has the oldest date.
    ASSERT_NE(
        db_->ExecuteSQL(InsertEvent(1058, "USB", "2026-03-10 08:00:00", "Mains failed").c_str()),
        0);
    ASSERT_NE(
        db_->ExecuteSQL(InsertEvent(1074, "USB", "2026-03-12 09:30:00", "Mains back").c_str()), 0);
    ASSERT_NE(db_->ExecuteSQL(InsertEvent(1058, "COM1", "2026-03-02 07:15:00", "Again").c_str()),
              0);

    LogCapture log;
    ASSERT_EQ(db_->Open(ViewerSelect("2026-3-1 0:0:0", "2026-3-31 23:59:59").c_str()), 1);
    ASSERT_EQ(db_->MoveFirst(), 1);
    ASSERT_EQ(db_->GetRecordCount(), 3);
    const char* memos[] = {"Again", "Mains back", "Mains failed"};
    const char* descs[] = {"Utility Fail", "Utility Restore", "Utility Fail"};
    int previousId = 1 << 30;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(db_->IsEof(), 0);
        int id = db_->GetIntValue("e_id");
        EXPECT_LT(id, previousId);
        previousId = id;
        EXPECT_STREQ(db_->GetStringValue("e_memo"), memos[i]);
        EXPECT_STREQ(db_->GetStringValue("ET_DESC"), descs[i]);  // names match in any case
        if (i < 2) {
            EXPECT_EQ(db_->MoveNext(), 1);
        }
    }
    // From the last row: the embedded backend moves onto the end, the server
    // backend refuses the move; both are then at the end.
    EXPECT_EQ(db_->MoveNext(), IsSqlite() ? 1 : 0);
    EXPECT_EQ(db_->IsEof(), 1);
    EXPECT_EQ(db_->MoveNext(), 0);

    ASSERT_EQ(db_->Open(ViewerSelect("2026-3-1 0:0:0", "2026-3-31 23:59:59", 0).c_str()), 1);
    db_->MoveFirst();
    ASSERT_EQ(db_->GetRecordCount(), 1);
    EXPECT_STREQ(db_->GetStringValue("e_memo"), "Mains back");

    std::string text = log.Text();
    EXPECT_NE(text.find("打开数据集，执行语句是:SELECT e_id"), std::string::npos);
    EXPECT_NE(text.find("得到的数据集记录数是3条"), std::string::npos);
    EXPECT_NE(text.find("移动记录到首纪录"), std::string::npos);
    EXPECT_NE(text.find("向下移动一条记录"), std::string::npos);
    EXPECT_NE(text.find("是否是数据集末尾"), std::string::npos);
    EXPECT_NE(text.find("得到字段e_memo的值:Again"), std::string::npos);
}

TEST_P(FacadeTest, ViewerDaysAreStrictInTheSelectAndInclusiveInTheDelete) {
    for (const char* date : {"2026-02-28 23:59:59", "2026-03-01 00:00:00", "2026-03-01 00:00:01",
                             "2026-03-31 23:59:58", "2026-03-31 23:59:59", "2026-04-01 00:00:00"}) {
        ASSERT_NE(db_->ExecuteSQL(InsertEvent(1058, "USB", date, date).c_str()), 0);
    }
    ASSERT_EQ(db_->Open(ViewerSelect("2026-3-1 0:0:0", "2026-3-31 23:59:59").c_str()), 1);
    EXPECT_EQ(db_->GetRecordCount(), 2);

    ASSERT_NE(db_->ExecuteSQL("DELETE FROM T_Event WHERE e_date>=#2026-3-1 00:00:00# and "
                              "e_date<=#2026-3-31 23:59:59#"),
              0);
    EXPECT_EQ(Count("T_Event"), 2);
    ASSERT_NE(db_->ExecuteSQL("DELETE FROM T_Event WHERE e_date<=#2026-2-28 23:59:59# "), 0);
    EXPECT_EQ(Count("T_Event"), 1);
    ASSERT_NE(db_->ExecuteSQL("DELETE * FROM T_Event"), 0);
    EXPECT_EQ(Count("T_Event"), 0);
}

TEST_P(FacadeTest, GettersConvertAndDefault) {
    ASSERT_EQ(db_->Open("select * from t_event_type order by et_id"), 1);
    ASSERT_EQ(db_->MoveFirst(), 1);
    EXPECT_EQ(db_->GetIntValue("et_param"), 560);
    EXPECT_FLOAT_EQ(db_->GetFloatValue("et_value1"), 1.5f);
    EXPECT_FLOAT_EQ(db_->GetFloatValue("et_level"), 2.0f);
    EXPECT_STREQ(db_->GetStringValue("et_level"), "2");
    EXPECT_STREQ(db_->GetStringValue("et_value2"), "0.25");
    EXPECT_STREQ(db_->GetStringValue("et_desc"), "Utility Fail");

    ASSERT_EQ(db_->MoveNext(), 1);  // 1074: most columns are NULL
    LogCapture nulls;
    EXPECT_EQ(db_->GetIntValue("et_mask"), 0);
    EXPECT_FLOAT_EQ(db_->GetFloatValue("et_value1"), 0.0f);
    EXPECT_STREQ(db_->GetStringValue("et_value2"), "");
    EXPECT_EQ(nulls.Text().find("fail!"), std::string::npos);

    LogCapture missing;
    EXPECT_EQ(db_->GetIntValue("et_nothing"), 0);
    EXPECT_FLOAT_EQ(db_->GetFloatValue("et_nothing"), 0.0f);
    EXPECT_STREQ(db_->GetStringValue("et_nothing"), "");
    SYSTEMTIME none = db_->GetDateTimeValue("et_nothing");
    std::string text = missing.Text();
    EXPECT_NE(text.find("GetIntValueEx(LPCSTR lpFieldName) fail!"), std::string::npos);
    EXPECT_NE(text.find("GetFloatValueEx(LPCSTR lpFieldName) fail!"), std::string::npos);
    EXPECT_NE(text.find("GetStringValueEx(LPCSTR lpFieldName) fail!"), std::string::npos);
    EXPECT_NE(text.find("GetDateTimeValueEx(LPCSTR lpFieldName) fail!"), std::string::npos);
    // The default date differs: the embedded backend's error date, the
    // server backend's unparseable date.
    EXPECT_EQ(none.wYear, IsSqlite() ? 1973 : 2000);
    EXPECT_EQ(none.wMonth, IsSqlite() ? 10 : 1);
    EXPECT_EQ(none.wDay, IsSqlite() ? 20 : 1);
    EXPECT_EQ(none.wHour, 0);
}

// The text of GetStringValue stays until the next GetStringValue, whatever
// other getters and moves come between (the History window reads a mark's
// name, then its numbers, then shows the name).
TEST_P(FacadeTest, AStringValueStaysUntilTheNextStringValue) {
    ASSERT_NE(db_->ExecuteSQL(InsertEvent(1058, "USB", "2026-03-10 08:00:00", "first").c_str()), 0);
    ASSERT_NE(db_->ExecuteSQL(InsertEvent(1074, "COM3", "2026-03-10 09:30:00", "second").c_str()),
              0);
    ASSERT_EQ(db_->Open("select * from T_Event order by e_id"), 1);
    ASSERT_EQ(db_->MoveFirst(), 1);
    const char* memo = db_->GetStringValue("e_memo");
    EXPECT_EQ(db_->GetIntValue("et_id"), 1058);
    EXPECT_FLOAT_EQ(db_->GetFloatValue("et_id"), 1058.0f);
    EXPECT_EQ(db_->GetDateTimeValue("e_date").wHour, 8);
    EXPECT_EQ(db_->GetIntValue("et_nothing"), 0);
    ASSERT_EQ(db_->MoveNext(), 1);
    EXPECT_EQ(db_->GetIntValue("et_id"), 1074);
    EXPECT_STREQ(memo, "first");
    EXPECT_STREQ(db_->GetStringValue("e_ip"), "COM3");
}

TEST_P(FacadeTest, NumbersReadAndWriteTheSameUnderACommaDecimalLocale) {
    CommaDecimalLocale german;
    AW_ASSERT_COMMA_LOCALE(german);
    // The statement as a program forms it, its number through FixedText.
    const std::string insert =
        "INSERT INTO T_Event_Type (et_id, et_desc, et_level, et_value1) VALUES (1063, '13.8', 1, " +
        FixedText(13.8, 2) + ")";
    ASSERT_NE(db_->ExecuteSQL(insert.c_str()), 0) << insert;
    ASSERT_EQ(db_->Open("select * from t_event_type where et_id in (1058, 1063) order by et_id"),
              1);
    ASSERT_EQ(db_->MoveFirst(), 1);
    EXPECT_FLOAT_EQ(db_->GetFloatValue("et_value1"), 1.5f);
    EXPECT_STREQ(db_->GetStringValue("et_value2"), "0.25");
    ASSERT_EQ(db_->MoveNext(), 1);
    EXPECT_FLOAT_EQ(db_->GetFloatValue("et_value1"), 13.8f);
    EXPECT_STREQ(db_->GetStringValue("et_value1"), "13.8");
    EXPECT_FLOAT_EQ(db_->GetFloatValue("et_desc"), 13.8f);  // a number stored as text
}

TEST_P(FacadeTest, DatesRoundTripAndTheScheduleTakesJetsPaddedForm) {
    ASSERT_NE(
        db_->ExecuteSQL("INSERT INTO T_Schedule (s_id, s_week, s_state) VALUES (2, '1111111', 1)"),
        0);
    char next[64];
    std::snprintf(next, sizeof(next), "%2d-%2d-%2d %2d:%2d:%2d", 2026, 3, 4, 5, 6, 7);
    ASSERT_NE(
        db_->ExecuteSQL(
            ("update T_Schedule set s_begin=#" + std::string(next) + "# where s_id=2").c_str()),
        0);
    ASSERT_EQ(db_->Open("select * from T_Schedule order by s_id"), 1);
    ASSERT_EQ(db_->MoveFirst(), 1);
    SYSTEMTIME t = db_->GetDateTimeValue("s_begin");
    EXPECT_EQ(t.wYear, 2026);
    EXPECT_EQ(t.wMonth, 3);
    EXPECT_EQ(t.wDay, 4);
    EXPECT_EQ(t.wDayOfWeek, 3);
    EXPECT_EQ(t.wHour, 5);
    EXPECT_EQ(t.wMinute, 6);
    EXPECT_EQ(t.wSecond, 7);
    EXPECT_STREQ(db_->GetStringValue("s_begin"), "2026-03-04 05:06:07");
    EXPECT_STREQ(db_->GetStringValue("s_week"), "1111111");
}

TEST_P(FacadeTest, TextKeepsEveryCharacterAsTyped) {
    const std::string memo = "市电中断 100% \\ back\\slash 'quote' \"double\"";
    ASSERT_NE(db_->ExecuteSQL(
                  InsertEvent(1058, "C:\\ups\\link", "2026-03-10 08:00:00", memo.c_str()).c_str()),
              0);
    ASSERT_EQ(db_->Open("select e_ip, e_memo from T_Event"), 1);
    ASSERT_EQ(db_->MoveFirst(), 1);
    EXPECT_EQ(std::string(db_->GetStringValue("e_memo")), memo);
    EXPECT_STREQ(db_->GetStringValue("e_ip"), "C:\\ups\\link");
}

TEST_P(FacadeTest, ReceiverNamesAreStoredAsTypedAndRunNothing) {
    ASSERT_NE(db_->ExecuteSQL(InsertEvent(1058, "USB", "2026-03-10 08:00:00", "kept").c_str()), 0);
    const std::string name = "O'Brien \"x\"); DELETE FROM T_Event; --";
    ASSERT_NE(db_->ExecuteSQL(InsertReceiver(1058, 3, name, "ob@example.org", 7).c_str()), 0);
    ASSERT_NE(db_->ExecuteSQL(InsertReceiver(1074, 3, name, "ob@example.org", 7).c_str()), 0);

    auto readBack = [&](const std::string& expectName, const std::string& expectTarget) {
        ASSERT_EQ(db_->Open("SELECT DISTINCT  wd_user, wd_target, wd_userid FROM T_WarnDef  WHERE "
                            "wt_id=3"),
                  1);
        ASSERT_EQ(db_->MoveFirst(), 1);
        ASSERT_EQ(db_->GetRecordCount(), 1);
        EXPECT_EQ(std::string(db_->GetStringValue("wd_user")), expectName);
        EXPECT_EQ(std::string(db_->GetStringValue("wd_target")), expectTarget);
        EXPECT_EQ(db_->GetIntValue("wd_userid"), 7);
    };
    readBack(name, "ob@example.org");

    const std::string renamed = "D'Arcy'; DELETE FROM T_WarnDef; --";
    char sql[1024];
    std::snprintf(
        sql, sizeof(sql), "update T_WarnDef set wd_user='%s', wd_target='%s' where wd_userid=%d",
        COvDB::EscapeText(renamed).c_str(), COvDB::EscapeText("a'b@example.org").c_str(), 7);
    ASSERT_NE(db_->ExecuteSQL(sql), 0);
    readBack(renamed, "a'b@example.org");

    ASSERT_EQ(
        db_->Open("SELECT DISTINCT  T_WarnDef.wt_id, wd_target, wd_user, wd_userid,wt_desc FROM "
                  "T_Warn_type INNER JOIN T_WarnDef ON T_Warn_type.wt_id = T_WarnDef.wt_id  "
                  "order by wd_userid "),
        1);
    EXPECT_EQ(db_->GetRecordCount(), 0);  // no channel rows in this test's catalogue

    // The same name pasted in without escaping: the statement is refused
    // whole, as Jet refuses it, and nothing else runs.
    std::string raw =
        "update T_WarnDef set wd_user='" + name + "', wd_target='x' where wd_userid=7";
    EXPECT_EQ(db_->ExecuteSQL(raw.c_str()), 0);
    std::string raw2 =
        "update T_WarnDef set wd_user='x'; DELETE FROM T_Event; --' where wd_userid=7";
    EXPECT_EQ(db_->ExecuteSQL(raw2.c_str()), 0);
    EXPECT_EQ(Count("T_Event"), 1);
    EXPECT_EQ(Count("T_WarnDef"), 2);
    readBack(renamed, "a'b@example.org");

    ASSERT_NE(db_->ExecuteSQL("delete from T_WarnDef where wd_userid=7"), 0);
    EXPECT_EQ(Count("T_WarnDef"), 0);
}

TEST_P(FacadeTest, FailingStatementsReturnZeroLogAndLeaveNoResult) {
    ASSERT_NE(db_->ExecuteSQL(InsertEvent(1058, "USB", "2026-03-10 08:00:00", "kept").c_str()), 0);
    ASSERT_EQ(db_->Open("select * from T_Event"), 1);
    ASSERT_EQ(db_->GetRecordCount(), 1);

    struct Bad {
        const char* sql;
        const char* sqliteLog;
        const char* mariaLog;
    };
    const Bad bad[] = {
        {"select * from T_Nothing",
         "a statement on the event database failed: no such table: T_Nothing", "QueryError 1146"},
        {"selec * from T_Event",
         "a statement on the event database failed: near \"selec\": syntax error",
         "QueryError 1064"},
        {"select * from T_Event where e_date>#2026-13-1#",
         "a statement on the event database failed: malformed date", "malformed date literal"},
    };
    for (const Bad& b : bad) {
        LogCapture log;
        EXPECT_EQ(db_->Open(b.sql), 0) << b.sql;
        std::string text = log.Text();
        EXPECT_NE(text.find(IsSqlite() ? b.sqliteLog : b.mariaLog), std::string::npos) << text;
        // The rows of the previous query are gone, not passed off as these.
        EXPECT_EQ(db_->GetRecordCount(), IsSqlite() ? 0 : -1);
        EXPECT_EQ(db_->IsEof(), 1);
        EXPECT_EQ(db_->GetIntValue("e_id"), 0);
    }

    LogCapture log;
    EXPECT_EQ(db_->ExecuteSQL("insert into T_Nothing(a) values(1)"), 0);
    EXPECT_EQ(db_->ExecuteSQL("insert into t_event(et_id) values(1058) , oops"), 0);
    // Two statements in one: refused whole, the first is not run either.
    EXPECT_EQ(db_->ExecuteSQL("insert into t_event(et_id) values(1058); delete from T_Event"), 0);
    std::string text = log.Text();
    if (IsSqlite()) {
        EXPECT_NE(text.find("a statement on the event database failed: no such table: T_Nothing"),
                  std::string::npos);
        EXPECT_NE(text.find("characters found after end of SQL statement"), std::string::npos);
    } else {
        EXPECT_NE(text.find("T_Nothing' doesn't exist"), std::string::npos);
    }
    EXPECT_EQ(Count("T_Event"), 1);
}

TEST_P(FacadeTest, ExecuteSqlResultFollowsTheBackend) {
    int first = db_->ExecuteSQL(InsertEvent(1058, "USB", "2026-03-10 08:00:00", "a").c_str());
    int second = db_->ExecuteSQL(InsertEvent(1058, "USB", "2026-03-10 08:00:01", "b").c_str());
    int updated = db_->ExecuteSQL("update T_Event set e_ip='x'");
    int none = db_->ExecuteSQL("update T_Event set e_ip='y' where e_id=-5");
    if (IsSqlite()) {
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
        EXPECT_EQ(updated, 1);
        EXPECT_EQ(none, 1);
    } else {
        // The new row's id, then the number of rows changed, else 1.
        EXPECT_GE(first, 1);
        EXPECT_EQ(second, first + 1);
        EXPECT_EQ(updated, 2);
        EXPECT_EQ(none, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, FacadeTest,
                         ::testing::Values(Backend::kSqlite, Backend::kMariaDb),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(BackendName(info.param));
                         });

TEST(ServerBackendTest, ALostConnectionIsReopened) {
    AW_REQUIRE_MARIADB();
    PrivateMariaDb server;
    ASSERT_TRUE(server.ok());
    COvDB db;
    COvDB admin;
    ASSERT_EQ(server.Connect(db), 1);
    ASSERT_EQ(server.Connect(admin), 1);
    ASSERT_EQ(db.Open("SELECT CONNECTION_ID() AS id"), 1);
    db.MoveFirst();
    const int id = db.GetIntValue("id");
    ASSERT_GT(id, 0);
    ASSERT_NE(admin.ExecuteSQL(("KILL " + std::to_string(id)).c_str()), 0);
    ASSERT_EQ(db.Open("SELECT CONNECTION_ID() AS id"), 1);
    db.MoveFirst();
    EXPECT_NE(db.GetIntValue("id"), id);
}

// A loopback relay between the client and the test server that can stop
// passing bytes on, as a server does that hangs or drops off the network
// while its connections stay open.
class StallingRelay {
public:
    explicit StallingRelay(const std::string& server) {
        const size_t colon = server.rfind(':');
        upstream_.sin_family = AF_INET;
        upstream_.sin_port = htons(static_cast<uint16_t>(std::atoi(server.c_str() + colon + 1)));
        inet_pton(AF_INET, server.substr(0, colon).c_str(), &upstream_.sin_addr);
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(local);
        if (bind(listen_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
            listen(listen_, 8) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            return;
        }
        address_ = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
        accept_ = std::thread([this] { Accept(); });
    }
    ~StallingRelay() {
        stop_ = true;
        if (accept_.joinable()) {
            accept_.join();
        }
        for (std::thread& t : pumps_) {
            t.join();
        }
        close(listen_);
    }
    const std::string& address() const { return address_; }
    void Stall() { stalled_ = true; }

private:
    void Accept() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) {
                continue;
            }
            int client = accept(listen_, nullptr, nullptr);
            int server = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(server, reinterpret_cast<sockaddr*>(&upstream_), sizeof(upstream_)) != 0) {
                close(client);
                close(server);
                continue;
            }
            pumps_.emplace_back([this, client, server] { Pump(client, server); });
        }
    }
    void Pump(int a, int b) {
        char buffer[16384];
        while (!stop_) {
            if (stalled_) {
                usleep(20 * 1000);  // hold both ends open, pass nothing
                continue;
            }
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) {
                continue;
            }
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if ((p[i].revents & (POLLIN | POLLHUP)) != 0) {
                    ssize_t n = read(p[i].fd, buffer, sizeof(buffer));
                    closed = n <= 0 || write(p[1 - i].fd, buffer, static_cast<size_t>(n)) != n;
                }
            }
            if (closed) {
                break;
            }
        }
        close(a);
        close(b);
    }

    sockaddr_in upstream_{};
    int listen_ = -1;
    std::string address_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stalled_{false};
    std::thread accept_;
    std::vector<std::thread> pumps_;  // added by the accept thread, joined after it
};

TEST(ServerBackendTest, AServerThatStopsAnsweringFailsTheStatementInBoundedTime) {
    AW_REQUIRE_MARIADB();
    PrivateMariaDb server;
    ASSERT_TRUE(server.ok());
    auto relay = std::make_unique<StallingRelay>(MariaDbServer::Get().host);
    ASSERT_FALSE(relay->address().empty());
    COvDB db;
    const MariaDbServer& s = MariaDbServer::Get();
    ASSERT_EQ(db.Connect(server.name().c_str(), relay->address().c_str(), s.user.c_str(),
                         s.password.c_str()),
              1);
    ASSERT_EQ(db.Open("select 1 as n"), 1);
    relay->Stall();
    // The event path records before it warns: a statement on a server that
    // has gone silent must fail, not hold the warning back for good.
    auto start = std::chrono::steady_clock::now();
    auto statement = std::async(std::launch::async, [&db] { return db.ExecuteSQL("select 1"); });
    const bool returned = statement.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the statement still waits for the server";
    relay.reset();  // closes the connection, which ends any wait left
    EXPECT_EQ(statement.get(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

std::string JetFile(const std::string& file) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file;
}

void MakeEventDatabase(const std::string& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE T_Event (e_id INTEGER PRIMARY KEY, et_id INTEGER)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// Another program held the database longer than the busy time-out while
// this one started: it stayed without a database for its whole life. Now the
// next statement after the pause connects.
TEST(FacadeReconnectTest, ADatabaseLockedAtStartIsUsedOnceItIsFree) {
    // The lock outlasts a busy time-out of half a second, not the real 10 s.
    struct ShortBusyTimeout {
        ShortBusyTimeout() { COvAdoEx::SetBusyTimeoutMs(500); }
        ~ShortBusyTimeout() { COvAdoEx::SetBusyTimeoutMs(0); }
    } shortWait;
    TempDir dir{"ovdb"};
    const std::string file = dir.file("gridwarden.mdb");
    MakeEventDatabase(file);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::uint64_t now = 1000;
    COvDB db;
    db.SetClock([&] { return now; });
    EXPECT_EQ(db.Connect(JetFile(file).c_str()), 0) << "locked past the busy time-out";
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);

    const char* insert = "insert into T_Event(et_id) values(1058)";
    EXPECT_EQ(db.ExecuteSQL(insert), 0) << "tried again before its pause";
    now += COvDB::kFirstRetryPauseMs;
    EXPECT_NE(db.ExecuteSQL(insert), 0);
    ASSERT_EQ(db.Open("select count(*) as n from T_Event"), 1);
    ASSERT_EQ(db.MoveFirst(), 1);
    EXPECT_EQ(db.GetIntValue("n"), 1);
}

TEST(FacadeReconnectTest, EachFailedTryDoublesThePauseUpToItsLongest) {
    TempDir dir{"ovdb"};
    const std::string file = dir.file("gridwarden.mdb");
    std::uint64_t now = 0;
    COvDB db;
    db.SetClock([&] { return now; });
    ASSERT_EQ(db.Connect(JetFile(file).c_str()), 0);  // not installed yet
    auto tried = [&](std::uint64_t after) {
        now += after;
        LogCapture log;
        db.Open("select * from T_Event");
        return log.Text().find("trying the connection that failed again") != std::string::npos;
    };
    std::uint64_t pause = COvDB::kFirstRetryPauseMs;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(pause);
        EXPECT_FALSE(tried(pause - 1));
        EXPECT_TRUE(tried(1));
        pause = std::min(pause * 2, COvDB::kLongestRetryPauseMs);
    }
    EXPECT_EQ(pause, COvDB::kLongestRetryPauseMs);
    MakeEventDatabase(file);
    now += pause;
    EXPECT_EQ(db.Open("select * from T_Event"), 1);
    EXPECT_FALSE(tried(COvDB::kLongestRetryPauseMs)) << "connected: nothing more to try";
}

TEST(FacadeBeforeConnectTest, GivesDefaultsAndSaysSo) {
    COvDB db;
    LogCapture log;
    EXPECT_EQ(db.Open("select * from T_Event"), 0);
    EXPECT_EQ(db.ExecuteSQL("delete from T_Event"), 0);
    EXPECT_EQ(db.MoveFirst(), 0);
    EXPECT_EQ(db.MoveNext(), 0);
    EXPECT_EQ(db.GetRecordCount(), 0);
    EXPECT_EQ(db.GetIntValue("e_id"), 0);
    EXPECT_STREQ(db.GetStringValue("e_memo"), "");
    SYSTEMTIME t = db.GetDateTimeValue("e_date");
    EXPECT_EQ(t.wYear, 1973);
    EXPECT_EQ(t.wMonth, 10);
    EXPECT_EQ(t.wDay, 20);
    EXPECT_NE(log.Text().find("database disconnect!"), std::string::npos);
}

TEST(FacadeBeforeConnectTest, ServerBackendNeedsDatabaseAndHost) {
    COvDB db;
    LogCapture log;
    EXPECT_EQ(db.Connect(nullptr, nullptr, "u", "p"), 0);
    EXPECT_EQ(db.Connect("db", "", "u", "p"), 0);
    EXPECT_EQ(db.Open("select 1"), 0);
    EXPECT_EQ(db.GetRecordCount(), -1);
    std::string text = log.Text();
    EXPECT_NE(text.find("-----WATCH_ERROR_BEGIN-----"), std::string::npos);
    EXPECT_NE(text.find("DbName || host"), std::string::npos);
    EXPECT_NE(text.find("Quary before Must Connected,Now Connection is NULL"), std::string::npos);
}

TEST(FacadeBeforeConnectTest, EscapeTextDoublesOnlyTheEnclosingQuote) {
    EXPECT_EQ(COvDB::EscapeText("O'Brien \"x\""), "O''Brien \"x\"");
    EXPECT_EQ(COvDB::EscapeText("O'Brien \"x\"", '"'), "O'Brien \"\"x\"\"");
    EXPECT_EQ(COvDB::EscapeText(static_cast<const char*>(nullptr)), "");
}

}  // namespace
