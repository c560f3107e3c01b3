// Shared ground of the warning engine's tests: a program directory of the
// test's own with the shipped database and the default settings file, the
// process's own namespace and marker directory, channels named after the
// test, a second member that plays the service (stores settings, sends
// status items, receives 259 and the result groups), and the engine's
// options without the start-up pauses.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contracts/items.h"
#include "contracts/ovlmsg.h"
#include "gwwarn/gwwarn.h"
#include "gwwarn/gwwarnoptions.h"
#include "gwwarn/msgengine.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/processpath.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"
#include "ovdb/ovdb.h"
#include "support/eventually.h"
#include "support/tempdir.h"

namespace warntest {

// Each test process gets a namespace of its own before anything is joined,
// so that the tests of one binary running at once never share a channel, a
// marker or the watch log's table.
inline const std::string& OwnNamespace() {
    static const std::string ns = UseOwnNamespace("t_gwwarn_");
    return ns;
}

inline std::string TestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

inline std::string TestChannel() {
    return "Test\\" + TestName() + "." + std::to_string(getpid());
}

inline std::string VoiceChannel() {
    return TestChannel() + ".voice";
}

inline GwWarnOptions Options() {
    GwWarnOptions options;
    options.channel = TestChannel();
    options.voiceChannel = VoiceChannel();
    options.connectPauseMs = 0;
    options.loadPauseMs = 0;
    return options;
}

using awtest::Eventually;

// This computer's name, as the warnings name it.
inline std::string HostName() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

inline COvfData IntItem(int value, UINT id) {
    COvfData item;
    item.m_nID = id;
    item.Set_int(value);
    return item;
}

inline COvfData FloatItem(float value, UINT id) {
    COvfData item;
    item.m_nID = id;
    item.Set_float(value);
    return item;
}

// Another member of a channel; keeps every group it receives.
class CPeer : public COvLMsg {
public:
    ~CPeer() override { LeaveEngine(); }

    bool Join(const std::string& channel) {
        return InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) != 0;
    }
    void OnReceive(COvfDataGroup* group, UINT) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_groups.push_back(*group);
        m_changed.notify_all();
    }
    // Sends one group of int items {id, value}.
    void SendInts(std::initializer_list<std::pair<UINT, int>> items) {
        COvfDataGroup group;
        for (const auto& [id, value] : items) {
            group.Add(value, id);
        }
        SendMsg(group, 0);
    }
    void SendItem(const COvfData& item) {
        COvfDataGroup group;
        group.Add(item);
        SendMsg(group, 0);
    }
    // Every value of id received so far, in order.
    std::vector<COvfData> Values(UINT id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<COvfData> values;
        for (const COvfDataGroup& g : m_groups) {
            for (int i = 0; i < g.GetSize(); ++i) {
                if (g.GetID(i) == id) {
                    values.push_back(g.GetAt(i));
                }
            }
        }
        return values;
    }
    // Waits until count values of id have arrived; true when they have.
    bool WaitForCount(UINT id, std::size_t count, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            std::size_t n = 0;
            for (const COvfDataGroup& g : m_groups) {
                for (int i = 0; i < g.GetSize(); ++i) {
                    n += g.GetID(i) == id ? 1 : 0;
                }
            }
            return n >= count;
        });
    }
    std::vector<int> Ints(UINT id) {
        std::vector<int> ints;
        for (const COvfData& v : Values(id)) {
            ints.push_back(v.Get_int());
        }
        return ints;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<COvfDataGroup> m_groups;
};

// The program directory of one test: the shipped database (without its
// warning definitions, which each test adds), the default settings, the
// engine's watch log at every level, and the running markers inside it.
class WarnHome : public ProgramHome {
public:
    WarnHome() : ProgramHome("gwwarn") {
        OwnNamespace();
        setenv("AMPWARDEN_RUNTIME_DIR", path().c_str(), 1);
        std::filesystem::copy_file(AW_BUILT_DATABASE, file("gridwarden.mdb"));
        WriteDefaultSettings(file(kSettingsFileName));
        // The tests take a line through its onsets in quick succession and
        // want each warned: the rate limit's own test sets its interval.
        SetSetting("WARNING", "warninterval", "0");
        WriteText(file(ProgramBaseName() + "_OvDebug.ini"), "[GWWARN.dll]\nLEVEL=100\n");
        Sql("DELETE FROM T_WarnDef");
    }
    ~WarnHome() { unsetenv("AMPWARDEN_RUNTIME_DIR"); }

    // Runs one statement on the database; its result.
    int Sql(const std::string& sql) {
        COvDB db;
        if (!db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file("gridwarden.mdb"))
                            .c_str())) {
            return 0;
        }
        return db.ExecuteSQL(sql.c_str());
    }
    // Adds one warning definition.
    void Define(int event, int type, const std::string& user, const std::string& target,
                const std::string& desc, const std::string& memo = " ", int active = 1) {
        ASSERT_TRUE(
            Sql("INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, "
                "wd_userid, wd_active) VALUES (" +
                std::to_string(event) + "," + std::to_string(type) + ",'" + user + "','" + target +
                "','" + desc + "','" + memo + "',1," + std::to_string(active) + ")"));
    }
    // (et_id, e_ip, e_memo) of every T_Event row, in e_id order.
    std::vector<std::tuple<int, std::string, std::string>> Events() {
        std::vector<std::tuple<int, std::string, std::string>> rows;
        COvDB db;
        if (!db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file("gridwarden.mdb"))
                            .c_str()) ||
            !db.Open("select et_id, e_ip, e_memo from T_Event order by e_id") || !db.MoveFirst()) {
            return rows;
        }
        while (!db.IsEof()) {
            rows.emplace_back(db.GetIntValue("et_id"), db.GetStringValue("e_ip"),
                              db.GetStringValue("e_memo"));
            if (!db.MoveNext()) {
                break;
            }
        }
        return rows;
    }
    void SetSetting(const char* section, const char* key, const std::string& value) {
        OvWriteProfileString(section, key, value.c_str(), file(kSettingsFileName).c_str());
    }
    std::vector<CWarnResultLog::Record> Results() const {
        return CWarnResultLog(file("Ampwarden.log")).Read();
    }
    bool WaitForResults(std::size_t count, int timeoutMs = 10000) const {
        return Eventually([&] { return Results().size() >= count; }, timeoutMs);
    }
};

// A warning engine on the test's channel, with the service's member beside
// it to store settings and send status items.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.ok());
        ASSERT_TRUE(m_service.Join(warntest::TestChannel()));
    }
    // Stores settings that the engine reads at start.
    void Store(std::initializer_list<std::pair<UINT, int>> items) { m_service.SendInts(items); }
    void Start() {
        m_warn = std::make_unique<CGwWarn>(m_options);
        ASSERT_EQ(m_warn->Initialize(), 1);
    }
    CMsgEngine& Engine() { return *m_warn->Engine(); }
    // Sends a group and waits until the engine has handled it.
    void Send(std::initializer_list<std::pair<UINT, int>> items) {
        const std::uint64_t before = Engine().HandledGroups();
        m_service.SendInts(items);
        ASSERT_TRUE(Eventually([&] { return Engine().HandledGroups() > before; }));
    }
    void SendItem(const COvfData& item) {
        const std::uint64_t before = Engine().HandledGroups();
        m_service.SendItem(item);
        ASSERT_TRUE(Eventually([&] { return Engine().HandledGroups() > before; }));
    }
    // The t_event rows once the engine has written what it recorded.
    std::vector<std::tuple<int, std::string, std::string>> Rows() {
        EXPECT_TRUE(Eventually([&] { return Engine().PendingEventRows() == 0; }));
        return m_home.Events();
    }
    void StoreText(UINT id, const std::string& value) {
        m_service.SendItem(COvfData(value.c_str(), id));
    }
    // A mains failure that the engine warns (the mains were normal first).
    void MainsFail() {
        Send({{kItemMainsFailed, 0}});
        Send({{kItemMainsFailed, 1}});
    }
    // Takes the mains through a failure and its return.
    void MainsFailAndReturn() {
        Send({{kItemMainsFailed, 0}});
        Send({{kItemMainsFailed, 1}});
        Send({{kItemMainsFailed, 0}});
    }

    warntest::WarnHome m_home;
    CPeer m_service;
    // What Start gives the engine; a test may set its own clock first.
    GwWarnOptions m_options = warntest::Options();
    std::unique_ptr<CGwWarn> m_warn;
};

}  // namespace warntest
