// Guards what ampwardenctl prints: the UPS's conditions and the countdown
// as the status reads them from the channel's values (a table of cases),
// JSON that stays one valid line whatever a name holds, the events' CSV as
// RFC 4180 has it, the days the options take, and the history read from a
// real event database under readable names, bounded by whole days.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>

#include "contracts/events.h"
#include "contracts/items.h"
#include "ctlevents.h"
#include "ctlhistory.h"
#include "ctljson.h"
#include "ctloptions.h"
#include "ctlstatus.h"
#include "ovdb/ovdb.h"
#include "support/tempdir.h"

namespace {

CSettingsSnapshot Values(const std::vector<std::pair<UINT, double>>& values) {
    COvfDataGroup group;
    for (const auto& [id, value] : values) {
        COvfData item;
        item.m_nID = id;
        if (id >= kItemInputVoltage && id <= kItemInternalTemperature) {
            item.Set_float(static_cast<float>(value));
        } else {
            item.Set_int(static_cast<int>(value));
        }
        group.Add(item);
    }
    return CSettingsSnapshot(group);
}

std::string Tokens(const CSettingsSnapshot& s) {
    std::string text;
    for (const UpsCondition& c : UpsConditions(s.Group())) {
        text += std::string(text.empty() ? "" : " ") + c.token;
    }
    return text;
}

TEST(CtlStatus, TheConditionsFollowTheIndications) {
    struct Case {
        std::vector<std::pair<UINT, double>> values;
        const char* tokens;
    } cases[] = {
        {{}, ""},
        {{{kItemDisconnected, 1}, {kItemMainsFailed, 1}}, "COMMLOST"},
        {{{kItemDisconnected, 0}, {kItemOutputLoad, 100}}, "OL"},
        {{{kItemDisconnected, 0},
          {kItemMainsFailed, 1},
          {kItemBatteryLow, 1},
          {kItemOutputLoad, 100.5},
          {kItemOnBypass, 1},
          {kItemUpsFailed, 1},
          {kItemSelfTestRunning, 1},
          {kItemUpsShutdownActive, 1}},
         "OB LB OVER BYPASS ALARM CAL FSD"},
        // The module's own flags: its overload rule, boost, buck, output off, a
        // battery to replace.
        {{{kItemDisconnected, 0}, {kItemOutputLoad, 120}, {kItemOverloaded, 0}}, "OL"},
        {{{kItemDisconnected, 0},
          {kItemOverloaded, 1},
          {kItemBoosting, 1},
          {kItemBucking, 1},
          {kItemOutputOff, 1},
          {kItemBatteryNeedsReplacement, 1}},
         "OL OVER BOOST TRIM OFF RB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(Values(c.values)), c.tokens);
    }
}

TEST(CtlStatus, TheCountdownIsTheOwnersWithTheTimeLeft) {
    struct Case {
        int owner;
        int startTimeOfDay;
        int nowTimeOfDay;
        std::optional<int> left;  // nullopt: none shown, -1: run out
    } cases[] = {
        {static_cast<int>(kEventMainsFailed), 1000, 1060, 240},
        {static_cast<int>(kEventMainsFailed), 86300, 100, 100},  // began before midnight
        {static_cast<int>(kEventMainsFailed), 1000, 1400, -1},
        {-1, 1000, 1060, std::nullopt},
    };
    for (const Case& c : cases) {
        StatusFacts facts;
        facts.stored = Values({{kItemDisconnected, 0},
                               {kItemCountdownOwner, c.owner},
                               {kItemCountdownStartMainsFailed, c.startTimeOfDay},
                               {kItemIsAcFailDelayTime, 5}});
        facts.eventNames = {{kEventMainsFailed, "AC Fail"}};
        facts.nowTimeOfDay = c.nowTimeOfDay;
        facts.now = 1700000000;
        const std::optional<StatusCrisis> crisis = CurrentCrisis(facts);
        const std::string text = StatusText(facts);
        if (!c.left) {
            EXPECT_FALSE(crisis);
            EXPECT_NE(text.find("Countdown         none\n"), std::string::npos) << text;
        } else if (*c.left < 0) {
            ASSERT_TRUE(crisis);
            EXPECT_FALSE(crisis->secondsLeft);
            EXPECT_NE(text.find("the countdown has run out"), std::string::npos) << text;
        } else {
            ASSERT_TRUE(crisis);
            EXPECT_EQ(crisis->secondsLeft, c.left);
            EXPECT_EQ(crisis->name, "AC Fail");
            EXPECT_NE(StatusJson(facts).find("\"countdown\":{\"event\":1058,\"name\":\"AC "
                                             "Fail\",\"seconds_left\":" +
                                             std::to_string(*c.left)),
                      std::string::npos);
        }
    }
}

TEST(CtlStatus, AValueTheUpsDoesNotGiveIsLeftOut) {
    StatusFacts facts;
    facts.stored = Values({{kItemDisconnected, 0}, {kItemBatteryCapacity, 87.5}});
    std::string json = StatusJson(facts);
    EXPECT_NE(json.find("\"battery_charge\":88"), std::string::npos) << json;
    EXPECT_EQ(json.find("temperature"), std::string::npos) << json;
    EXPECT_EQ(json.find("runtime"), std::string::npos) << json;
    EXPECT_EQ(json.find("last_reading"), std::string::npos) << "not watched";
    EXPECT_EQ(json.back(), '\n');

    facts.stored = Values({{kItemDisconnected, 0},
                           {kItemBatteryRuntime, 754},
                           {kItemBatteryRuntimeSource, kRuntimeEstimatedLearnt},
                           {kItemTurnOffAt, 52325}});
    facts.watchedSeconds = 3;
    json = StatusJson(facts);
    EXPECT_NE(
        json.find("\"runtime\":754,\"runtime_source\":\"estimated\",\"runtime_model\":\"learnt\","
                  "\"turn_off_at\":"
                  "\"14:32:05\",\"last_reading_age\":null"),
        std::string::npos)
        << json;
    const std::string text = StatusText(facts);
    EXPECT_NE(text.find("Runtime           12:34 (estimated from past discharges)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Last reading      none in the last 3 s\n"), std::string::npos) << text;
}

// battery.runtime does not say whether the UPS measured it: the report does,
// and from which battery model an estimate came; an unknown runtime (-1)
// shows nowhere.
TEST(CtlStatus, TheRuntimeSaysWhereItComesFrom) {
    struct Case {
        int runtime;
        int source;
        const char* words;  // nullptr: no line
        const char* json;   // nullptr: no key
    } cases[] = {
        {1450, kRuntimeMeasured, "Runtime           24:10 (measured)\n",
         "\"runtime\":1450,\"runtime_source\":\"measured\",\"countdown"},
        {1450, kRuntimeEstimatedSet, "(estimated from the battery model set)\n",
         "\"runtime_source\":\"estimated\",\"runtime_model\":\"set\""},
        {-1, kRuntimeMeasured, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        StatusFacts facts;
        facts.stored = Values({{kItemDisconnected, 0},
                               {kItemBatteryRuntime, c.runtime},
                               {kItemBatteryRuntimeSource, c.source}});
        const std::string text = StatusText(facts);
        const std::string json = StatusJson(facts);
        if (c.words == nullptr) {
            EXPECT_EQ(text.find("Runtime"), std::string::npos) << text;
            EXPECT_EQ(json.find("runtime"), std::string::npos) << json;
            continue;
        }
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        EXPECT_NE(json.find(c.json), std::string::npos) << json;
    }
}

TEST(CtlJson, TextsAreEscapedSoThatALineStaysOneObject) {
    EXPECT_EQ(JsonString("say \"hi\"\\\n\r\t\x01\x7f é"), R"("say \"hi\"\\\n\r\t\u0001\u007f é")");
    CJsonObject json;
    json.Text("a", "x").Number("b", -3).Real("c", 1.25, 1).Flag("d", true).Null("e");
    EXPECT_EQ(json.Str(), R"({"a":"x","b":-3,"c":1.2,"d":true,"e":null})");
}

TEST(CtlEvents, CsvQuotesWhatNeedsItAndEndsLinesWithCrLf) {
    EventLogRow row{7, "2024-05-01 10:00:00", "Warning Event", "AC Fail", "COM9", "a, \"b\"\nc"};
    const std::string csv = EventsListing({row}, ListFormat::kCsv);
    EXPECT_EQ(csv,
              "Time,Level,Name,IP address,Memo\r\n"
              "2024-05-01 10:00:00,Warning Event,AC Fail,COM9,\"a, \"\"b\"\"\nc\"\r\n");
    const std::string table = EventsListing({row}, ListFormat::kTable);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2) << "a memo never breaks a row";
    EXPECT_EQ(FollowedEvent(row, ListFormat::kJson),
              R"({"id":7,"time":"2024-05-01 10:00:00","level":"Warning Event","name":"AC Fail",)"
              R"("link":"COM9","memo":"a, \"b\"\nc"})"
              "\n");
}

TEST(CtlOptions, DaysLevelsAndOptionsAreCheckedBeforeAnythingRuns) {
    const std::pair<const char*, bool> days[] = {
        {"2024-02-29", true}, {"2023-02-29", false},  {"2024-12-31", true}, {"2024-13-01", false},
        {"2024-2-01", false}, {"2024-02-01x", false}, {"", false},          {"1969-12-31", false},
    };
    for (const auto& [text, ok] : days) {
        EventDay day;
        EXPECT_EQ(ParseDay(text, &day), ok) << text;
    }
    int level = 0;
    EXPECT_TRUE(ParseEventLevel("severe", &level));
    EXPECT_EQ(level, 2);
    EXPECT_FALSE(ParseEventLevel("loud", &level));

    auto parse = [](const std::vector<std::string>& args, CtlOptions* o, std::string* err) {
        TempDir dir("ctloptions");
        FILE* out = std::fopen(dir.file("out").c_str(), "w+");
        FILE* errors = std::fopen(dir.file("err").c_str(), "w+");
        const std::optional<int> status = ParseCtlOptions(args, "USAGE\n", o, out, errors);
        std::fclose(out);
        std::fclose(errors);
        *err = ReadText(dir.file("err"));
        return status;
    };
    CtlOptions o;
    std::string err;
    EXPECT_EQ(parse({"events", "--from", "2024-01-01", "--to", "2024-01-31", "--json"}, &o, &err),
              std::nullopt);
    EXPECT_EQ(o.from, "2024-01-01");
    EXPECT_EQ(o.to, "2024-01-31");
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.words, std::vector<std::string>{"events"});
    CtlOptions refused;
    EXPECT_EQ(parse({"events", "--from", "--json"}, &refused, &err), 2) << "an option is no value";
    EXPECT_EQ(err, "ampwardenctl: option --from needs a value\nUSAGE\n");
    EXPECT_EQ(parse({"status", "--loud"}, &refused, &err), 2);
    EXPECT_EQ(parse({"receivers", "add", "email", "a", "a@b.c", "extra"}, &refused, &err), 2);
}

std::string BuildDir() {
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string exe(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/') + 1);
}

TEST(CtlHistory, TheRowsOfWholeDaysUnderReadableNames) {
    TempDir dir("ctlhistory");
    std::filesystem::copy_file(BuildDir() + "gridwarden.mdb", dir.file("gridwarden.mdb"));
    COvDB db;
    ASSERT_NE(
        db.Connect(
            ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dir.file("gridwarden.mdb")).c_str()),
        0);
    for (const char* date : {"2024-05-01 00:00:00", "2024-05-02 23:59:59", "2024-05-03 00:00:00"}) {
        ASSERT_NE(db.ExecuteSQL((std::string("insert into T_History(H_date,H_srdy,H_srpl,H_scdy,"
                                             "H_scpl,H_scfz,H_dcrl,H_jnwd,H_Dcdy,H_sdsrzs,"
                                             "H_dcdyzs,H_plzs,H_gzzs,H_upslxzs,H_csztzs,H_gjjhzs,"
                                             "H_lbjhzs,H_upsdxzs,H_IP) values ('") +
                                 date + "',229.5,50,230,50,23.5,90,25,26,1,0,0,0,0,0,0,1,0,'COM9')")
                                    .c_str()),
                  0);
    }
    std::string csv;
    ASSERT_TRUE(ReadHistory(db, {2024, 5, 1}, {2024, 5, 2}, ListFormat::kCsv,
                            [&](const std::string& line) { csv += line; }));
    EXPECT_EQ(csv,
              "time,input_voltage,input_frequency,output_voltage,output_frequency,load,"
              "battery_charge,temperature,battery_voltage,on_battery,battery_low,bypass,"
              "ups_failed,ups_type,self_test,turning_off,beeper,comm_lost,link\r\n"
              "2024-05-01 00:00:00,229.5,50.0,230.0,50.0,23.5,90.0,25.0,26,1,0,0,0,0,0,0,1,0,"
              "COM9\r\n"
              "2024-05-02 23:59:59,229.5,50.0,230.0,50.0,23.5,90.0,25.0,26,1,0,0,0,0,0,0,1,0,"
              "COM9\r\n");
    std::string json;
    ASSERT_TRUE(ReadHistory(db, {2024, 5, 3}, {2024, 5, 3}, ListFormat::kJson,
                            [&](const std::string& line) { json += line; }));
    EXPECT_EQ(json.rfind("{\"time\":\"2024-05-03 00:00:00\",\"input_voltage\":229.5,", 0), 0u)
        << json;
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 1);
}

}  // namespace
