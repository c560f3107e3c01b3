// Guards the shipped database: its catalogue detects exactly each event from
// the status values, its warnings of "SYSTEM" match the settings defaults,
// every statement of the programs runs on its tables, and awdbinit builds it
// (SQLite file, or tables on a real MariaDB server when one is configured).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "contracts/events.h"
#include "contracts/items.h"
#include "contracts/ovfdata.h"
#include "gwwarn/eventcondition.h"
#include "ovapi/settingstable.h"
#include "ovdb/ovdb.h"
#include "support/tempdir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct EventType {
    int id;
    int param;
    int level;
    std::string desc;
    EventCondition condition;
};

struct WarnDef {
    int et_id;
    int wt_id;
    std::string user, target, desc, memo;
    int active;
};

// Every row of query, each read by read at the current row; none when the
// query fails.
template <typename Row>
std::vector<Row> ReadRows(COvDB& db, const char* query, const std::function<Row()>& read) {
    std::vector<Row> rows;
    if (db.Open(query) == 0 || db.MoveFirst() == 0) {
        return rows;
    }
    const int count = db.GetRecordCount();
    for (int i = 0; i < count; ++i) {
        rows.push_back(read());
        db.MoveNext();
    }
    return rows;
}

// Reads the catalogue with the engine's own statements.
std::vector<EventType> ReadEventTypes(COvDB& db) {
    return ReadRows<EventType>(db, "select * from t_event_type", [&db] {
        EventType t;
        t.id = db.GetIntValue("et_id");
        t.param = db.GetIntValue("et_param");
        t.level = db.GetIntValue("et_level");
        t.desc = db.GetStringValue("et_desc");
        t.condition.paramType = db.GetIntValue("et_param_type");
        t.condition.mask = db.GetIntValue("et_mask");
        t.condition.value1 = db.GetFloatValue("et_value1");
        t.condition.value2 = db.GetFloatValue("et_value2");
        return t;
    });
}

std::vector<WarnDef> ReadWarnDefs(COvDB& db) {
    const char* query =
        "select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,wd_active from "
        "t_warndef order by wd_id";
    return ReadRows<WarnDef>(db, query, [&db] {
        WarnDef d;
        d.et_id = db.GetIntValue("et_id");
        d.wt_id = db.GetIntValue("wt_id");
        d.user = db.GetStringValue("wd_user");
        d.target = db.GetStringValue("wd_target");
        d.desc = db.GetStringValue("wd_desc");
        d.memo = db.GetStringValue("wd_memo");
        d.active = db.GetIntValue("wd_active");
        return d;
    });
}

// The engine's arming rule over the catalogue: every event starts as already
// warned; a true comparison re-arms it, a false one warns an armed event.
class ArmingModel {
public:
    explicit ArmingModel(const std::vector<EventType>& types) : m_types(types) {
        for (const EventType& t : types) {
            m_warned[t.id] = true;
        }
    }

    std::set<int> Feed(const COvfData& item) {
        std::set<int> fired;
        for (const EventType& t : m_types) {
            if (static_cast<UINT>(t.param) != item.m_nID) {
                continue;
            }
            if (CompareEventValue(t.condition, item.Get_long(), item.Get_float())) {
                m_warned[t.id] = false;
            } else if (!m_warned[t.id]) {
                m_warned[t.id] = true;
                fired.insert(t.id);
            }
        }
        return fired;
    }

private:
    std::vector<EventType> m_types;
    std::map<int, bool> m_warned;
};

COvfData IntItem(UINT id, int value) {
    COvfData item;
    item.m_nID = id;
    item.Set_int(value);
    return item;
}

COvfData FloatItem(UINT id, float value) {
    COvfData item;
    item.m_nID = id;
    item.Set_float(value);
    return item;
}

// One event of the table: the status item, a value at which it does not
// hold, one at which it begins, its sound item (0: no sound) and the clearing
// event's sound item.
struct EventCase {
    int event;
    std::function<COvfData(bool onset)> value;
    UINT sound;
    UINT clearSound;
};

std::function<COvfData(bool)> Flag(UINT id) {
    return [id](bool onset) { return IntItem(id, onset ? 1 : 0); };
}
std::function<COvfData(bool)> Float(UINT id, float normal, float onset) {
    return [=](bool on) { return FloatItem(id, on ? onset : normal); };
}
std::function<COvfData(bool)> Int(UINT id, int normal, int onset) {
    return [=](bool on) { return IntItem(id, on ? onset : normal); };
}

const std::vector<EventCase>& EventCases() {
    static const std::vector<EventCase> cases = {
        {1057, Flag(kItemBatteryLow), kItemSoundFileBat, kItemSoundFileBatC},
        {1058, Flag(kItemMainsFailed), kItemSoundFileVolt, kItemSoundFileVoltC},
        {1060, Flag(kItemUpsShutdownActive), kItemSoundFilePower, kItemSoundFilePowerC},
        {1061, Flag(kItemOnBypass), kItemSoundFileBypass, kItemSoundFileBypassC},
        // "Overheat" is above 65 degrees, "Overload" above 100 %: the bound
        // itself is normal.
        {1062, Float(kItemInternalTemperature, 65.0f, 65.5f), kItemSoundFileHot,
         kItemSoundFileHotC},
        {1063, Float(kItemOutputLoad, kOverloadAbovePercent, kOverloadAbovePercent + 0.5f),
         kItemSoundOverload, kItemSoundOverloadC},
        {1064, Flag(kItemUpsFailed), kItemSoundFileFailure, kItemSoundFileFailureC},
        {1065, Flag(kItemDisconnected), kItemSoundFileCommStop, kItemSoundFileCommStopC},
        {1066, Flag(kItemSelfTestRunning), kItemSoundFileTest, kItemSoundFileTestC},
        {1067, Float(kItemBatteryCapacity, 50.0f, 49.5f), 0, 0},
        // Five minutes left is normal, a second less is low (the warning
        // engine holds it to the mains' failure and the user's minutes).
        {1068, Int(kItemBatteryRuntime, 300, 299), 0, 0},
    };
    return cases;
}

constexpr int kClearOffset = 16;

std::string Connection(const std::string& file) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file;
}

// Runs a program without a shell, its standard input read from stdinFile
// when one is given; its exit status, or -1.
int RunProgram(const std::vector<std::string>& args, const std::string& stdinFile = "") {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdinFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, stdinFile.c_str(), O_RDONLY, 0);
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The checks shared by both backends, on an open connection.
void ExpectCatalogueDetectsEachEvent(COvDB& db) {
    const std::vector<EventType> types = ReadEventTypes(db);
    std::set<int> ids;
    for (const EventType& t : types) {
        ids.insert(t.id);
        EXPECT_FALSE(t.desc.empty()) << t.id;
        EXPECT_GE(t.level, 0) << t.id;
        EXPECT_LE(t.level, 2) << t.id;
    }
    std::set<int> expected;
    for (const EventCase& c : EventCases()) {
        expected.insert(c.event);
        expected.insert(c.event + kClearOffset);
    }
    EXPECT_EQ(ids, expected);

    for (const EventCase& c : EventCases()) {
        SCOPED_TRACE(c.event);
        const int clear = c.event + kClearOffset;
        ArmingModel model(types);
        // Already normal at start: nothing is warned until the event has
        // been seen clear once, and the clearing event is not warned either.
        EXPECT_EQ(model.Feed(c.value(false)), std::set<int>{});
        EXPECT_EQ(model.Feed(c.value(true)), std::set<int>{c.event});
        EXPECT_EQ(model.Feed(c.value(true)), std::set<int>{});
        EXPECT_EQ(model.Feed(c.value(false)), std::set<int>{clear});
        EXPECT_EQ(model.Feed(c.value(false)), std::set<int>{});
        EXPECT_EQ(model.Feed(c.value(true)), std::set<int>{c.event});
    }
    // The overload event and the flag served to monitoring computers apply
    // one rule, the bound included.
    for (const EventType& t : types) {
        if (t.id != static_cast<int>(kEventOverload)) {
            continue;
        }
        for (float load : {0.0f, 99.9f, 100.0f, 100.1f, 101.0f, 150.0f}) {
            const bool normal =
                CompareEventValue(t.condition, static_cast<std::int64_t>(load), load);
            EXPECT_EQ(normal, !IsOverloaded(load)) << load;
        }
    }
    // A condition present from the start is not warned until it has cleared.
    ArmingModel model(types);
    EXPECT_EQ(model.Feed(IntItem(kItemMainsFailed, 1)), std::set<int>{});
    EXPECT_EQ(model.Feed(IntItem(kItemMainsFailed, 0)), std::set<int>{1074});
    // Items that are no event's parameter warn nothing.
    EXPECT_EQ(model.Feed(IntItem(kItemBeeperOn, 1)), std::set<int>{});
    EXPECT_EQ(model.Feed(IntItem(kItemUpsType, 1)), std::set<int>{});
}

void ExpectSystemWarnings(COvDB& db) {
    const std::vector<EventType> types = ReadEventTypes(db);
    std::map<int, int> level;
    for (const EventType& t : types) {
        level[t.id] = t.level;
    }
    std::map<int, std::string> sound;
    std::map<int, const WarnDef*> popup;
    const std::vector<WarnDef> defs = ReadWarnDefs(db);
    for (const WarnDef& d : defs) {
        EXPECT_EQ(d.user, "SYSTEM");
        EXPECT_EQ(d.active, 1) << d.et_id;
        EXPECT_TRUE(d.wt_id == 4 || d.wt_id == 6) << d.wt_id;
        if (d.wt_id == 4) {
            EXPECT_TRUE(sound.emplace(d.et_id, d.desc).second) << "two sound rows " << d.et_id;
        } else {
            EXPECT_TRUE(popup.emplace(d.et_id, &d).second) << "two pop-up rows " << d.et_id;
        }
    }
    for (const EventCase& c : EventCases()) {
        for (int clearing = 0; clearing < 2; ++clearing) {
            const int event = c.event + clearing * kClearOffset;
            const UINT item = clearing != 0 ? c.clearSound : c.sound;
            SCOPED_TRACE(event);
            if (item == 0) {
                EXPECT_EQ(sound.count(event), 0u);
            } else {
                const SettingRow* row = FindSetting(item);
                ASSERT_NE(row, nullptr);
                ASSERT_NE(row->defaultText, nullptr);
                EXPECT_EQ(sound[event], row->defaultText);
            }
            ASSERT_EQ(popup.count(event), 1u);
            EXPECT_EQ(popup[event]->target, std::to_string(level[event]));
            EXPECT_FALSE(popup[event]->desc.empty());
        }
    }

    ASSERT_NE(db.Open("select wt_id, wt_desc from T_Warn_Type order by wt_id"), 0);
    ASSERT_NE(db.MoveFirst(), 0);
    ASSERT_EQ(db.GetRecordCount(), 9);
    for (int id = 1; id <= 9; ++id) {
        EXPECT_EQ(db.GetIntValue("wt_id"), id);
        EXPECT_STRNE(db.GetStringValue("wt_desc"), "");
        db.MoveNext();
    }
    ASSERT_NE(db.Open("select * from T_Schedule order by s_id"), 0);
    EXPECT_EQ(db.GetRecordCount(), 0);
}

// Every statement the programs send, with sample values, runs on the schema.
void ExpectProgramStatementsRun(COvDB& db) {
    const char* const kWrites[] = {
        "insert into t_event(et_id,e_ip,e_date,e_memo) values(1058,'USB','2026-03-04 "
        "05:06:07',\"AC Fail\")",
        "update t_warndef set wd_desc='utilfail.wav',wd_active =1 where et_id=1058 and wt_id=4",
        "insert into T_History(H_date,H_srdy,H_srpl,H_scdy,H_scpl,H_scfz,H_dcrl,H_jnwd,H_Dcdy,"
        "H_sdsrzs,H_dcdyzs,H_plzs,H_gzzs,H_upslxzs,H_csztzs,H_gjjhzs,H_lbjhzs,H_upsdxzs,H_IP)  "
        "values ('2026-03-04 05:06:07',230.00,50.00,229.50,50.00,35.00,100.00,30.25,27,0,0,0,0,0,"
        "0,0,1,0,'USB')",
        "update T_Schedule set s_begin=# 2026- 3- 4  5: 6: 7# where s_id=1",
        "INSERT INTO T_WarnDef (et_id, wt_id,wd_user,wd_target,wd_desc,wd_memo,wd_userid,"
        "wd_active) VALUES (1058, 2,\"Ann\",\"12345\",\"1\",\"AC Fail\",1,1)",
        "update T_WarnDef set wd_user='Anne', wd_target='54321' where wd_userid=1",
        "update T_WarnDef set wd_desc='x', wd_active=0 where wt_id=2 and et_id=1058",
        "DELETE FROM T_Event WHERE e_date>=#2026-3-4 00:00:00# and e_date<=#2026-3-4 23:59:59#",
        "DELETE FROM T_Event WHERE e_date<=#2026-3-2 23:59:59# ",
        "delete from T_WarnDef where wd_userid=1",
        "DELETE * FROM T_Event",
    };
    const char* const kReads[] = {
        "select et_id from t_event_type",
        "select * from t_event_type",
        "select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,wd_active from t_warndef "
        "order by wd_id",
        "select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,\t\twd_active from t_warndef "
        "where (wt_id=6 or wt_id=4) order by wd_id",
        "select et_id,et_desc from t_event_type order by et_id",
        "select * from T_Schedule order by s_id",
        "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN "
        "T_Event_type ON T_Event.et_id = T_Event_type.et_id where e_date>#2026-3-1 0:0:0# and "
        "e_date<#2026-3-31 23:59:59# order by e_id desc",
        "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN "
        "T_Event_type ON T_Event.et_id = T_Event_type.et_id where e_date>#2026-3-1 0:0:0# and "
        "e_date<#2026-3-31 23:59:59# and et_Level=1 order by e_id desc",
        "select wt_id, wt_desc from T_Warn_Type order by wt_id",
        "select et_id, et_desc from T_Event_Type",
        "SELECT DISTINCT  wd_user, wd_target, wd_userid FROM T_WarnDef  WHERE wt_id=4",
        "SELECT DISTINCT  T_WarnDef.wt_id, wd_target, wd_user, wd_userid,wt_desc FROM T_Warn_type "
        "INNER JOIN T_WarnDef ON T_Warn_type.wt_id = T_WarnDef.wt_id  order by wd_userid ",
    };
    for (const char* sql : kReads) {
        EXPECT_NE(db.Open(sql), 0) << sql;
    }
    for (const char* sql : kWrites) {
        EXPECT_NE(db.ExecuteSQL(sql), 0) << sql;
    }

    // e_id keeps growing after every row was deleted, and the viewer's join
    // finds the event with its type's level and name.
    const char* kInsert =
        "insert into t_event(et_id,e_ip,e_date,e_memo) values(%d,'%s','%s',\"%s\")";
    char sql[512];
    std::snprintf(sql, sizeof sql, kInsert, 1057, "COM1", "2026-03-05 10:00:00", "low");
    ASSERT_NE(db.ExecuteSQL(sql), 0);
    ASSERT_NE(db.Open("select e_id from T_Event"), 0);
    ASSERT_NE(db.MoveFirst(), 0);
    const int first = db.GetIntValue("e_id");
    EXPECT_GT(first, 1);  // the row inserted and deleted above had a smaller id
    ASSERT_NE(db.ExecuteSQL("DELETE * FROM T_Event"), 0);
    ASSERT_NE(db.ExecuteSQL(sql), 0);
    ASSERT_NE(db.Open("SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER "
                      "JOIN T_Event_type ON T_Event.et_id = T_Event_type.et_id where "
                      "e_date>#2026-3-5 0:0:0# and e_date<#2026-3-5 23:59:59# order by e_id desc"),
              0);
    ASSERT_NE(db.MoveFirst(), 0);
    ASSERT_EQ(db.GetRecordCount(), 1);
    EXPECT_GT(db.GetIntValue("e_id"), first);
    EXPECT_EQ(db.GetIntValue("ET_level"), 2);
    EXPECT_STREQ(db.GetStringValue("ET_desc"), "Battery Voltage Low");
    const SYSTEMTIME date = db.GetDateTimeValue("e_date");
    EXPECT_EQ(date.wYear, 2026);
    EXPECT_EQ(date.wDay, 5);
    EXPECT_EQ(date.wHour, 10);

    // The viewer's bounds are strict, the delete's inclusive, on both the
    // text dates of SQLite and the DATETIME column of MariaDB.
    for (const char* at : {"2026-03-05 00:00:00", "2026-03-06 23:59:58", "2026-03-06 23:59:59"}) {
        std::snprintf(sql, sizeof sql, kInsert, 1058, "USB", at, "edge");
        ASSERT_NE(db.ExecuteSQL(sql), 0);
    }
    ASSERT_NE(db.Open("SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER "
                      "JOIN T_Event_type ON T_Event.et_id = T_Event_type.et_id where "
                      "e_date>#2026-3-5 0:0:0# and e_date<#2026-3-6 23:59:59# order by e_id desc"),
              0);
    ASSERT_NE(db.MoveFirst(), 0);
    ASSERT_EQ(db.GetRecordCount(), 2);  // 10:00:00 on the 5th and 23:59:58 on the 6th
    EXPECT_EQ(db.GetDateTimeValue("e_date").wSecond, 58);
    ASSERT_NE(db.ExecuteSQL("DELETE FROM T_Event WHERE e_date>=#2026-3-5 00:00:00# and "
                            "e_date<=#2026-3-6 23:59:59#"),
              0);
    ASSERT_NE(db.Open("select e_id from T_Event"), 0);
    EXPECT_EQ(db.GetRecordCount(), 0);
}

class BuiltDatabase : public testing::Test {
protected:
    void SetUp() override {
        // A copy, so that tests running at the same time never write the build's file.
        m_file = m_dir.file("gridwarden.mdb");
        fs::copy_file(AW_BUILT_DATABASE, m_file);
        ASSERT_NE(m_db.Connect(Connection(m_file).c_str()), 0);
    }

    TempDir m_dir{"catalogue"};
    std::string m_file;
    COvDB m_db;
};

TEST_F(BuiltDatabase, CatalogueDetectsExactlyEachEventAndItsClearing) {
    ExpectCatalogueDetectsEachEvent(m_db);
}

TEST_F(BuiltDatabase, SystemWarnsWithTheDefaultSoundsAndAPopUpPerEvent) {
    ExpectSystemWarnings(m_db);
}

TEST_F(BuiltDatabase, EveryProgramStatementRuns) {
    ExpectProgramStatementsRun(m_db);
}

TEST(Awdbinit, FailedBuildLeavesTheExistingFileAlone) {
    TempDir dir{"catalogue"};
    const std::string out = dir.file("gridwarden.mdb");
    const std::string bad = dir.file("bad.sql");
    {
        std::ofstream(out) << "previous";
        std::ofstream(bad) << "INSERT INTO T_Warn_Type (wt_id, wt_desc) VALUES (1, 'x');\n"
                              "INSERT INTO T_Nowhere VALUES (1);\n";
    }
    EXPECT_NE(
        RunProgram({AW_DBINIT, "--schema", AW_SCHEMA_SQL, "--catalogue", bad, "--sqlite", out}), 0);
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "previous");
    EXPECT_FALSE(fs::exists(out + ".new"));
    EXPECT_EQ(RunProgram({AW_DBINIT, "--sqlite"}), 2);
}

TEST(Awdbinit, ConfiguredSqliteFileIsBuiltOnceAndThenLeftAlone) {
    TempDir dir{"catalogue"};
    const std::string ini = dir.file("ampwarden.ini");
    const std::string file = dir.file("events.mdb");
    std::ofstream(ini) << "[DATABASE]\nbackend=sqlite\nname=" << file << "\n";
    const std::vector<std::string> args = {
        AW_DBINIT, "--schema", AW_SCHEMA_SQL, "--catalogue", AW_CATALOGUE_SQL, "--config", ini};
    ASSERT_EQ(RunProgram(args), 0);
    {
        COvDB db;
        ASSERT_NE(db.Connect(Connection(file).c_str()), 0);
        ASSERT_NE(db.ExecuteSQL("insert into t_event(et_id,e_ip,e_date,e_memo) "
                                "values(1058,'USB','2026-03-04 05:06:07',\"kept\")"),
                  0);
    }
    // The file is in use now: a second run must not replace it.
    ASSERT_EQ(RunProgram(args), 0);
    COvDB db;
    ASSERT_NE(db.Connect(Connection(file).c_str()), 0);
    ASSERT_NE(db.Open("select e_memo from T_Event"), 0);
    ASSERT_EQ(db.GetRecordCount(), 1);
    ASSERT_NE(db.MoveFirst(), 0);
    EXPECT_STREQ(db.GetStringValue("e_memo"), "kept");
}

// Guards the package's upgrade of an installed database: the events and the
// user's changes stay, a catalogue row or index that is missing comes back,
// and a warning of "SYSTEM" that the user deleted stays deleted.
TEST(Awdbinit, UpdateAddsOnlyWhatAnInstalledDatabaseLacks) {
    TempDir dir{"catalogue"};
    const std::string file = dir.file("gridwarden.mdb");
    const std::vector<std::string> update = {
        AW_DBINIT, "--schema", AW_SCHEMA_SQL, "--catalogue", AW_CATALOGUE_SQL, "--update", file};
    ASSERT_EQ(RunProgram(update), 0) << "a missing file is built";
    auto count = [&](const char* query) {
        COvDB db;
        EXPECT_NE(db.Connect(Connection(file).c_str()), 0);
        EXPECT_NE(db.Open(query), 0) << query;
        return db.GetRecordCount();
    };
    const int warnings = count("select * from T_WarnDef");
    ASSERT_GT(warnings, 0);
    {
        COvDB db;
        ASSERT_NE(db.Connect(Connection(file).c_str()), 0);
        for (const char* change :
             {"insert into t_event(et_id,e_ip,e_date,e_memo) "
              "values(1058,'USB','2026-03-04 05:06:07',\"recorded\")",
              "delete from T_Event_Type where et_id = 1058",
              "update T_Event_Type set et_desc = 'Mains gone' where et_id = 1057",
              "delete from T_WarnDef where et_id = 1057 and wt_id = 4",
              // a database of the releases before the webhook and command receivers
              "delete from T_Warn_Type where wt_id >= 8", "drop index IX_History_Date"}) {
            ASSERT_NE(db.ExecuteSQL(change), 0) << change;
        }
    }
    ASSERT_EQ(RunProgram(update), 0);
    ASSERT_EQ(RunProgram(update), 0) << "a second run finds nothing to add";

    COvDB db;
    ASSERT_NE(db.Connect(Connection(file).c_str()), 0);
    ASSERT_NE(db.Open("select e_memo from T_Event"), 0);
    ASSERT_EQ(db.GetRecordCount(), 1);
    EXPECT_STREQ(db.GetStringValue("e_memo"), "recorded");
    ASSERT_NE(db.Open("select et_id, et_desc from T_Event_Type where et_id in (1057, 1058) "
                      "order by et_id"),
              0);
    ASSERT_EQ(db.GetRecordCount(), 2);
    EXPECT_STREQ(db.GetStringValue("et_desc"), "Mains gone") << "a changed row stays changed";
    db.MoveNext();
    EXPECT_STREQ(db.GetStringValue("et_desc"), "AC Fail") << "a missing row comes back";
    EXPECT_EQ(count("select * from T_WarnDef"), warnings - 1);
    EXPECT_EQ(count("select * from sqlite_master where name = 'IX_History_Date'"), 1);
    EXPECT_EQ(count("select * from T_Event_Type"), static_cast<int>(2 * EventCases().size()));
    EXPECT_EQ(count("select * from T_Warn_Type where wt_id in (8, 9)"), 2)
        << "the receivers' new channels are there to be chosen";
}

// A failed update changes nothing, and a file that is no event database is
// refused rather than built over.
TEST(Awdbinit, FailedUpdateLeavesTheFileAsItWas) {
    TempDir dir{"catalogue"};
    const std::string file = dir.file("gridwarden.mdb");
    ASSERT_EQ(RunProgram({AW_DBINIT, "--schema", AW_SCHEMA_SQL, "--catalogue", AW_CATALOGUE_SQL,
                          "--update", file}),
              0);
    const std::string schema = dir.file("schema.sql");
    {
        std::ifstream in(AW_SCHEMA_SQL);
        std::ofstream out(schema);
        out << in.rdbuf() << "\nCREATE TABLE IF NOT EXISTS T_New (n INTEGER);\nCREATE NONSENSE;\n";
    }
    EXPECT_NE(RunProgram({AW_DBINIT, "--schema", schema, "--catalogue", AW_CATALOGUE_SQL,
                          "--update", file}),
              0);
    COvDB db;
    ASSERT_NE(db.Connect(Connection(file).c_str()), 0);
    ASSERT_NE(db.Open("select * from sqlite_master where name = 'T_New'"), 0);
    EXPECT_EQ(db.GetRecordCount(), 0);

    const std::string empty = dir.file("empty.mdb");
    std::ofstream{empty};
    EXPECT_NE(RunProgram({AW_DBINIT, "--schema", AW_SCHEMA_SQL, "--catalogue", AW_CATALOGUE_SQL,
                          "--update", empty}),
              0);
    EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST(Install, KeepsTheDatabaseThatIsAlreadyInstalled) {
    // Installing again (an upgrade, a rebuild) must not put the empty shipped
    // file over the events, receivers and schedules recorded since.
    TempDir prefix{"catalogue"};
    const std::vector<std::string> install = {AW_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + prefix.path(),
                                              "-P", AW_DATA_INSTALL_SCRIPT};
    ASSERT_EQ(RunProgram(install), 0);
    const std::string file = prefix.file("lib/ampwarden/gridwarden.mdb");
    ASSERT_TRUE(fs::exists(prefix.file("lib/ampwarden/schema.sql")));
    {
        COvDB db;
        ASSERT_NE(db.Connect(Connection(file).c_str()), 0);
        ASSERT_NE(db.ExecuteSQL("insert into t_event(et_id,e_ip,e_date,e_memo) "
                                "values(1058,'USB','2026-03-04 05:06:07',\"recorded\")"),
                  0);
    }
    ASSERT_EQ(RunProgram(install), 0);
    COvDB db;
    ASSERT_NE(db.Connect(Connection(file).c_str()), 0);
    ASSERT_NE(db.Open("select e_memo from T_Event"), 0);
    ASSERT_EQ(db.GetRecordCount(), 1);
    ASSERT_NE(db.MoveFirst(), 0);
    EXPECT_STREQ(db.GetStringValue("e_memo"), "recorded");
}

// The same tables and rows on a real MariaDB server, created by the tool.
class MariaDb : public testing::Test {
protected:
    void SetUp() override {
        const char* host = std::getenv("AW_TEST_MYSQL_HOST");
        const char* port = std::getenv("AW_TEST_MYSQL_PORT");
        const char* user = std::getenv("AW_TEST_MYSQL_USER");
        const char* password = std::getenv("AW_TEST_MYSQL_PASSWORD");
        const char* database = std::getenv("AW_TEST_MYSQL_DB");
        if (host == nullptr || port == nullptr || user == nullptr || password == nullptr ||
            database == nullptr) {
            GTEST_SKIP() << "no MariaDB server configured (AW_TEST_MYSQL_*)";
        }
        m_host = host;
        m_port = port;
        m_user = user;
        m_password = password;
        m_server = m_host + ":" + m_port;
        m_name = "awschema_" + std::to_string(getpid());
        COvDB admin;
        ASSERT_NE(admin.Connect(database, m_server.c_str(), user, password), 0);
        admin.ExecuteSQL(("DROP DATABASE IF EXISTS " + m_name).c_str());
        ASSERT_NE(admin.ExecuteSQL(("CREATE DATABASE " + m_name).c_str()), 0);
        m_created = true;
    }

    void TearDown() override {
        if (m_created) {
            COvDB admin;
            if (admin.Connect(m_name.c_str(), m_server.c_str(), m_user.c_str(),
                              m_password.c_str()) != 0) {
                admin.ExecuteSQL(("DROP DATABASE " + m_name).c_str());
            }
        }
    }

    std::string m_host, m_port, m_user, m_password, m_server, m_name;
    bool m_created = false;
};

TEST_F(MariaDb, ToolCreatesTheSchemaOnceAndTheStatementsRun) {
    // First through the [DATABASE] section, as the programs connect.
    TempDir dir{"catalogue"};
    const std::string ini = dir.file("ampwarden.ini");
    std::ofstream(ini) << "[DATABASE]\nbackend=mysql\nhost=" << m_host << "\nport=" << m_port
                       << "\nname=" << m_name << "\nuser=" << m_user << "\npassword=" << m_password
                       << "\n";
    ASSERT_EQ(RunProgram({AW_DBINIT, "--schema", AW_SCHEMA_SQL, "--catalogue", AW_CATALOGUE_SQL,
                          "--config", ini}),
              0);
    // A second run, with the password on standard input, finds the
    // catalogue and adds nothing.
    const std::string secret = dir.file("password");
    std::ofstream(secret) << m_password << "\n";
    ASSERT_EQ(RunProgram({AW_DBINIT, "--schema", AW_SCHEMA_SQL, "--catalogue", AW_CATALOGUE_SQL,
                          "--mysql", m_host, m_port, m_user, "-", m_name},
                         secret),
              0);
    COvDB db;
    ASSERT_NE(db.Connect(m_name.c_str(), m_server.c_str(), m_user.c_str(), m_password.c_str()), 0);
    ASSERT_NE(db.Open("select * from t_warndef"), 0);
    // As many rows as the database the build made from the same catalogue.
    COvDB built;
    ASSERT_NE(built.Connect(Connection(AW_BUILT_DATABASE).c_str()), 0);
    ASSERT_NE(built.Open("select * from t_warndef"), 0);
    EXPECT_GT(built.GetRecordCount(), 0);
    EXPECT_EQ(db.GetRecordCount(), built.GetRecordCount());
    ExpectCatalogueDetectsEachEvent(db);
    ExpectSystemWarnings(db);
    ExpectProgramStatementsRun(db);
}

TEST_F(MariaDb, TablesKeepTranslatedTextOnAServerThatDefaultsToLatin1) {
    // Many servers still create databases in latin1; the event descriptions
    // are translated UTF-8 text, which such a table would refuse.
    {
        COvDB admin;
        ASSERT_NE(
            admin.Connect(m_name.c_str(), m_server.c_str(), m_user.c_str(), m_password.c_str()), 0);
        ASSERT_NE(admin.ExecuteSQL(("ALTER DATABASE " + m_name + " CHARACTER SET latin1").c_str()),
                  0);
    }
    TempDir dir{"catalogue"};
    const std::string secret = dir.file("password");
    std::ofstream(secret) << m_password << "\n";
    ASSERT_EQ(RunProgram({AW_DBINIT, "--schema", AW_SCHEMA_SQL, "--catalogue", AW_CATALOGUE_SQL,
                          "--mysql", m_host, m_port, m_user, "-", m_name},
                         secret),
              0);
    COvDB db;
    ASSERT_NE(db.Connect(m_name.c_str(), m_server.c_str(), m_user.c_str(), m_password.c_str()), 0);
    const std::string memo = "市电中断 Netzausfall";
    ASSERT_NE(db.ExecuteSQL(("insert into t_event(et_id,e_ip,e_date,e_memo) "
                             "values(1058,'USB','2026-03-04 05:06:07',\"" +
                             memo + "\")")
                                .c_str()),
              0);
    ASSERT_NE(db.ExecuteSQL("update T_WarnDef set wd_user='张三', wd_target='x' where wd_userid=0"),
              0);
    ASSERT_NE(db.Open("select e_memo from T_Event"), 0);
    ASSERT_NE(db.MoveFirst(), 0);
    EXPECT_EQ(std::string(db.GetStringValue("e_memo")), memo);
}

}  // namespace
