// Guards the Jet-to-SQLite/MariaDB translation of every statement the programs send, and the date
// parser it relies on.
#include "ovdb/jetdialect.h"

#include <gtest/gtest.h>

#include "ovdb/sqldate.h"

namespace {

struct Case {
    const char* jet;
    const char* sqlite;
    const char* mariadb;  // nullptr: same as sqlite
};

// Each statement the programs send, with its placeholders filled the way the
// senders fill them.
const Case kStatements[] = {
    {"insert into t_event(et_id,e_ip,e_date,e_memo) values(1058,'USB','2026-03-04 05:06:07',"
     "\"Mains failed\")",
     "insert into t_event(et_id,e_ip,e_date,e_memo) values(1058,'USB','2026-03-04 05:06:07',"
     "'Mains failed')",
     "insert into T_Event(et_id,e_ip,e_date,e_memo) values(1058,'USB','2026-03-04 05:06:07',"
     "'Mains failed')"},
    {"select et_id from t_event_type", "select et_id from t_event_type",
     "select et_id from T_Event_Type"},
    {"select * from t_event_type", "select * from t_event_type", "select * from T_Event_Type"},
    {"select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,wd_active from t_warndef order by "
     "wd_id",
     "select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,wd_active from t_warndef order by "
     "wd_id",
     "select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,wd_active from T_WarnDef order by "
     "wd_id"},
    {"select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,\t\twd_active from t_warndef where "
     "(wt_id=6 or wt_id=4) order by wd_id",
     "select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,\t\twd_active from t_warndef where "
     "(wt_id=6 or wt_id=4) order by wd_id",
     "select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,\t\twd_active from T_WarnDef where "
     "(wt_id=6 or wt_id=4) order by wd_id"},
    {"select et_id,et_desc from t_event_type order by et_id",
     "select et_id,et_desc from t_event_type order by et_id",
     "select et_id,et_desc from T_Event_Type order by et_id"},
    {"update t_warndef set wd_desc='batlowfaile.wav',wd_active =1 where et_id=1057 and wt_id=4",
     "update t_warndef set wd_desc='batlowfaile.wav',wd_active =1 where et_id=1057 and wt_id=4",
     "update T_WarnDef set wd_desc='batlowfaile.wav',wd_active =1 where et_id=1057 and wt_id=4"},
    {"insert into T_History(H_date,H_srdy,H_srpl,H_scdy,H_scpl,H_scfz,H_dcrl,H_jnwd,H_Dcdy,"
     "H_sdsrzs,H_dcdyzs,H_plzs,H_gzzs,H_upslxzs,H_csztzs,H_gjjhzs,H_lbjhzs,H_upsdxzs,H_IP)  values "
     "('2026-03-04 05:06:07',230.00,50.00,229.50,50.00,35.00,100.00,27.50,1,0,0,0,0,0,0,0,0,0,"
     "'USB')",
     "insert into T_History(H_date,H_srdy,H_srpl,H_scdy,H_scpl,H_scfz,H_dcrl,H_jnwd,H_Dcdy,"
     "H_sdsrzs,H_dcdyzs,H_plzs,H_gzzs,H_upslxzs,H_csztzs,H_gjjhzs,H_lbjhzs,H_upsdxzs,H_IP)  values "
     "('2026-03-04 05:06:07',230.00,50.00,229.50,50.00,35.00,100.00,27.50,1,0,0,0,0,0,0,0,0,0,"
     "'USB')",
     nullptr},
    {"select * from T_Schedule order by s_id", "select * from T_Schedule order by s_id", nullptr},
    {"update T_Schedule set s_begin=#2026- 3- 4  5: 6: 7# where s_id=2",
     "update T_Schedule set s_begin='2026-03-04 05:06:07' where s_id=2", nullptr},
    {"SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN T_Event_type "
     "ON T_Event.et_id = T_Event_type.et_id where e_date>#2026-3-1 0:0:0# and "
     "e_date<#2026-3-31 23:59:59# order by e_id desc",
     "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN T_Event_type "
     "ON T_Event.et_id = T_Event_type.et_id where e_date>'2026-03-01 00:00:00' and "
     "e_date<'2026-03-31 23:59:59' order by e_id desc",
     "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN T_Event_Type "
     "ON T_Event.et_id = T_Event_Type.et_id where e_date>'2026-03-01 00:00:00' and "
     "e_date<'2026-03-31 23:59:59' order by e_id desc"},
    {"SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN T_Event_type "
     "ON T_Event.et_id = T_Event_type.et_id where e_date>#2026-3-1 0:0:0# and "
     "e_date<#2026-3-31 23:59:59# and et_Level=2 order by e_id desc",
     "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN T_Event_type "
     "ON T_Event.et_id = T_Event_type.et_id where e_date>'2026-03-01 00:00:00' and "
     "e_date<'2026-03-31 23:59:59' and et_Level=2 order by e_id desc",
     "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN T_Event_Type "
     "ON T_Event.et_id = T_Event_Type.et_id where e_date>'2026-03-01 00:00:00' and "
     "e_date<'2026-03-31 23:59:59' and et_Level=2 order by e_id desc"},
    {"DELETE FROM T_Event WHERE e_date>=#2026-3-1 00:00:00# and e_date<=#2026-3-31 23:59:59#",
     "DELETE FROM T_Event WHERE e_date>='2026-03-01 00:00:00' and e_date<='2026-03-31 23:59:59'",
     nullptr},
    {"DELETE FROM T_Event WHERE e_date<=#2026-12-31 23:59:59# ",
     "DELETE FROM T_Event WHERE e_date<='2026-12-31 23:59:59' ", nullptr},
    {"DELETE * FROM T_Event", "DELETE FROM T_Event", nullptr},
    {"select wt_id, wt_desc from T_Warn_Type order by wt_id",
     "select wt_id, wt_desc from T_Warn_Type order by wt_id", nullptr},
    {"select et_id, et_desc from T_Event_Type", "select et_id, et_desc from T_Event_Type", nullptr},
    {"SELECT DISTINCT  wd_user, wd_target, wd_userid FROM T_WarnDef  WHERE wt_id=3",
     "SELECT DISTINCT  wd_user, wd_target, wd_userid FROM T_WarnDef  WHERE wt_id=3", nullptr},
    {"SELECT DISTINCT  T_WarnDef.wt_id, wd_target, wd_user, wd_userid,wt_desc FROM T_Warn_type "
     "INNER JOIN T_WarnDef ON T_Warn_type.wt_id = T_WarnDef.wt_id  order by wd_userid ",
     "SELECT DISTINCT  T_WarnDef.wt_id, wd_target, wd_user, wd_userid,wt_desc FROM T_Warn_type "
     "INNER JOIN T_WarnDef ON T_Warn_type.wt_id = T_WarnDef.wt_id  order by wd_userid ",
     "SELECT DISTINCT  T_WarnDef.wt_id, wd_target, wd_user, wd_userid,wt_desc FROM T_Warn_Type "
     "INNER JOIN T_WarnDef ON T_Warn_Type.wt_id = T_WarnDef.wt_id  order by wd_userid "},
    {"INSERT INTO T_WarnDef (et_id, wt_id,wd_user,wd_target,wd_desc,wd_memo,wd_userid,wd_active) "
     "VALUES (1058, 3,\"Ann\",\"ann@example.org\",\"Mains failed\",\"\",7,1)",
     "INSERT INTO T_WarnDef (et_id, wt_id,wd_user,wd_target,wd_desc,wd_memo,wd_userid,wd_active) "
     "VALUES (1058, 3,'Ann','ann@example.org','Mains failed','',7,1)",
     nullptr},
    {"update T_WarnDef set wd_user='Ann', wd_target='ann@example.org' where wd_userid=7",
     "update T_WarnDef set wd_user='Ann', wd_target='ann@example.org' where wd_userid=7", nullptr},
    {"update T_WarnDef set wd_desc='Mains failed', wd_active=1 where wt_id=3 and et_id=1058",
     "update T_WarnDef set wd_desc='Mains failed', wd_active=1 where wt_id=3 and et_id=1058",
     nullptr},
    {"delete from T_WarnDef where wd_userid=7", "delete from T_WarnDef where wd_userid=7", nullptr},
    // Literals: quotes inside are kept as values; Jet's backslash is a
    // plain character, which MariaDB needs doubled.
    {"update T_WarnDef set wd_user='O''Brien', wd_target=\"say \"\"hi\"\"\" where wd_userid=1",
     "update T_WarnDef set wd_user='O''Brien', wd_target='say \"hi\"' where wd_userid=1", nullptr},
    {"update T_WarnDef set wd_desc='C:\\snd\\a.wav' where wd_userid=1",
     "update T_WarnDef set wd_desc='C:\\snd\\a.wav' where wd_userid=1",
     "update T_WarnDef set wd_desc='C:\\\\snd\\\\a.wav' where wd_userid=1"},
    // Nothing inside a literal is rewritten.
    {"insert into t_event(e_memo) values(\"DELETE * FROM t_event #1# t_warndef\")",
     "insert into t_event(e_memo) values('DELETE * FROM t_event #1# t_warndef')",
     "insert into T_Event(e_memo) values('DELETE * FROM t_event #1# t_warndef')"},
    // A quoted date compared with a date column is a date too.
    {"select e_id from T_Event where e_date >= '2026-3-1 0:0:0' and e_memo='2026-3-1'",
     "select e_id from T_Event where e_date >= '2026-03-01 00:00:00' and e_memo='2026-3-1'",
     nullptr},
    {"select * from [T_event] where [e_date]<#12/31/2026#",
     "select * from \"T_event\" where \"e_date\"<'2026-12-31 00:00:00'",
     "select * from `T_Event` where `e_date`<'2026-12-31 00:00:00'"},
};

class JetStatementTest : public ::testing::TestWithParam<Case> {};

TEST_P(JetStatementTest, TranslatesForBothBackends) {
    const Case& c = GetParam();
    std::string out;
    std::string error;
    ASSERT_TRUE(CJetDialect(SqlDialect::kSqlite).Translate(c.jet, &out, &error)) << error;
    EXPECT_EQ(out, c.sqlite);
    ASSERT_TRUE(CJetDialect(SqlDialect::kMariaDb).Translate(c.jet, &out, &error)) << error;
    EXPECT_EQ(out, c.mariadb != nullptr ? c.mariadb : c.sqlite);
}

INSTANTIATE_TEST_SUITE_P(EveryStatement, JetStatementTest, ::testing::ValuesIn(kStatements));

TEST(JetDialectTest, RejectsWhatJetWouldReject) {
    const char* const bad[] = {
        "select * from T_Event where e_memo='open",
        "insert into T_Event(e_memo) values(\"open)",
        "select * from T_Event where e_date>#2026-13-01#",
        "select * from T_Event where e_date>#2026-02-30 0:0:0#",
        "select * from T_Event where e_date>#2026-3-1",
        "select * from T_Event where e_date>#garbage#",
        "select * from [T_Event",
    };
    for (const char* sql : bad) {
        for (SqlDialect d : {SqlDialect::kSqlite, SqlDialect::kMariaDb}) {
            std::string out;
            std::string error;
            EXPECT_FALSE(CJetDialect(d).Translate(sql, &out, &error)) << sql;
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(JetDialectTest, ServerSpellingOfTableNamesWins) {
    CJetDialect dialect(SqlDialect::kMariaDb);
    dialect.AddTableNames({"t_event", "T_Extra"});
    std::string out;
    std::string error;
    ASSERT_TRUE(dialect.Translate("select * from T_EVENT, t_extra", &out, &error));
    EXPECT_EQ(out, "select * from t_event, T_Extra");
}

struct DateCase {
    const char* text;
    int y, mo, d, h, mi, s, dow;
};

TEST(SqlDateTest, ParsesEveryFormTheStatementsWrite) {
    const DateCase cases[] = {
        {"2026-03-04 05:06:07", 2026, 3, 4, 5, 6, 7, 3},
        {"2026-3-4 5:6:7", 2026, 3, 4, 5, 6, 7, 3},
        {"2026- 3- 4  5: 6: 7", 2026, 3, 4, 5, 6, 7, 3},
        {"2026-3-31 23:59:59", 2026, 3, 31, 23, 59, 59, 2},
        {"2024-02-29", 2024, 2, 29, 0, 0, 0, 4},
        {"12/31/2026", 2026, 12, 31, 0, 0, 0, 4},
        {"2026/12/31 1:02", 2026, 12, 31, 1, 2, 0, 4},
        {"2026-01-01T10:00:00.250", 2026, 1, 1, 10, 0, 0, 4},
        {" 26-1-1 0:0:0 ", 2026, 1, 1, 0, 0, 0, 4},
        {"1973-10-20 00:00:00", 1973, 10, 20, 0, 0, 0, 6},
    };
    for (const DateCase& c : cases) {
        SYSTEMTIME t{};
        ASSERT_TRUE(ParseSqlDate(c.text, &t)) << c.text;
        EXPECT_EQ(t.wYear, c.y) << c.text;
        EXPECT_EQ(t.wMonth, c.mo) << c.text;
        EXPECT_EQ(t.wDay, c.d) << c.text;
        EXPECT_EQ(t.wHour, c.h) << c.text;
        EXPECT_EQ(t.wMinute, c.mi) << c.text;
        EXPECT_EQ(t.wSecond, c.s) << c.text;
        EXPECT_EQ(t.wDayOfWeek, c.dow) << c.text;
    }
    for (const char* bad : {"", "2026", "2026-1", "2023-02-29", "2026-1-1 24:00:00",
                            "2026-1-1 1:60", "2026-1-1 x", "a-b-c", "20266-1-1"}) {
        SYSTEMTIME t{};
        EXPECT_FALSE(ParseSqlDate(bad, &t)) << bad;
    }
}

TEST(SqlDateTest, AutomationDates) {
    SYSTEMTIME t{};
    ASSERT_TRUE(AutomationDateToSystemTime(0.0, &t));
    EXPECT_EQ(FormatSqlDate(t), "1899-12-30 00:00:00");
    ASSERT_TRUE(AutomationDateToSystemTime(46085.5, &t));
    EXPECT_EQ(FormatSqlDate(t), "2026-03-04 12:00:00");
    ASSERT_TRUE(AutomationDateToSystemTime(-1.25, &t));
    EXPECT_EQ(FormatSqlDate(t), "1899-12-29 06:00:00");
    EXPECT_FALSE(AutomationDateToSystemTime(1e12, &t));
}

}  // namespace
