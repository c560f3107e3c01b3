// Guards the history recorder on both database backends: rows only while
// the UPS is connected (and never before 568 was stored), in the column
// formats with '.' decimals under a comma-decimal locale, the remote
// address for a remote link only, the timer from isrecord and recordspace,
// and the daily removal of rows older than recorddate days.
#include "awservice/historyrecorder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <string>

#include "awservice/servicedatabase.h"
#include "contracts/items.h"
#include "servicedbhome.h"

namespace {

using awtest::CServiceDbHome;

COvfData Float(UINT id, float value) {
    COvfData item;
    item.m_nID = id;
    item.Set_float(value);
    return item;
}

COvfData UInt(UINT id, UINT value) {
    COvfData item;
    item.m_nID = id;
    item.Set_UINT(value);
    return item;
}

SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    return t;
}

class HistoryTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        AW_SKIP_WITHOUT_SERVER(GetParam());
        setenv("TZ", "UTC0", 1);
        tzset();
        m_home = std::make_unique<CServiceDbHome>(GetParam());
        ASSERT_TRUE(m_home->ok());
        ASSERT_EQ(m_db.Connect(), 1);
        ASSERT_EQ(m_home->Connect(m_check), 1);
    }

    int Rows() {
        m_check.Open("select * from T_History");
        int n = 0;
        bool more = m_check.MoveFirst() != 0;
        while (more && m_check.IsEof() == 0) {
            ++n;
            more = m_check.MoveNext() != 0;
        }
        return n;
    }

    std::unique_ptr<CServiceDbHome> m_home;
    CServiceDatabase m_db;
    COvDB m_check;
};

TEST_P(HistoryTest, RowsAreStoredOnlyWhileTheUpsIsConnected) {
    CHistoryRecorder recorder(&m_db);
    COvfDataGroup stored;
    stored.Add(Float(kItemInputVoltage, 230.5f));
    stored.Add(1, kItemMainsFailed);
    EXPECT_EQ(recorder.Tick(stored, At(2026, 3, 4, 5, 6, 7)), 0) << "568 never stored";
    stored.Add(1, kItemDisconnected);
    EXPECT_EQ(recorder.Tick(stored, At(2026, 3, 4, 5, 6, 8)), 0) << "disconnected";
    EXPECT_EQ(Rows(), 0);

    COvfDataGroup connected;
    connected.Add(0, kItemDisconnected);
    connected.Add(Float(kItemOutputFrequency, 49.9f));
    connected.Add(27, kItemBatteryVoltage);
    // The numbers go into SQL text: a comma-decimal locale must not show.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "de_DE.UTF-8 is missing: scripts/setup generates it";
    EXPECT_EQ(recorder.Tick(connected, At(2026, 3, 4, 5, 6, 9)), 1);
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(Rows(), 1);

    ASSERT_EQ(m_check.Open("select * from T_History"), 1);
    m_check.MoveFirst();
    SYSTEMTIME date = m_check.GetDateTimeValue("H_date");
    EXPECT_EQ(date.wYear, 2026);
    EXPECT_EQ(date.wSecond, 9);
    EXPECT_FLOAT_EQ(m_check.GetFloatValue("H_srdy"), 230.5f) << "kept from the earlier tick";
    EXPECT_FLOAT_EQ(m_check.GetFloatValue("H_scpl"), 49.9f);
    EXPECT_FLOAT_EQ(m_check.GetFloatValue("H_scdy"), 0.0f);
    EXPECT_EQ(m_check.GetIntValue("H_Dcdy"), 27);
    EXPECT_EQ(m_check.GetIntValue("H_sdsrzs"), 1);
    EXPECT_EQ(m_check.GetIntValue("H_dcdyzs"), -1) << "never stored: the initial -1";
    EXPECT_EQ(m_check.GetIntValue("H_upsdxzs"), 0);
    EXPECT_STREQ(m_check.GetStringValue("H_IP"), "127.0.0.1");
}

TEST_P(HistoryTest, TheAddressIsTheRemoteUpsForARemoteLinkOnly) {
    struct Case {
        int link;
        const char* ip;
        const char* stored;
    };
    const Case cases[] = {
        {2, "192.0.2.7", "192.0.2.7"},
        {2, "it's", "it's"},  // a quote stays text, never SQL
        {3, "192.0.2.7", "127.0.0.1"},
        {1, "192.0.2.7", "127.0.0.1"},
    };
    CHistoryRecorder recorder(&m_db);
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip);
        COvfDataGroup stored;
        stored.Add(0, kItemDisconnected);
        stored.Add(c.link, kItemLink);
        stored.Add(c.ip, kItemIp);
        ASSERT_EQ(recorder.Tick(stored, At(2026, 1, 1, 0, 0, second++)), 1);
        EXPECT_EQ(recorder.Kept().address, c.stored);
    }
    ASSERT_EQ(m_check.Open("select H_IP from T_History where H_IP like 'it%'"), 1);
    m_check.MoveFirst();
    EXPECT_STREQ(m_check.GetStringValue("H_IP"), "it's");
}

TEST_P(HistoryTest, RowsOlderThanRecorddateDaysGoOnceADay) {
    const std::time_t now = 1767225600 + 30 * 86400;  // 2026-01-31 00:00:00 UTC
    CHistoryRecorder recorder(&m_db);
    auto insertAged = [&](int days) {
        std::time_t when = now - days * 86400;
        tm t{};
        gmtime_r(&when, &t);
        char sql[200];
        std::snprintf(sql, sizeof sql,
                      "insert into T_History(H_date,H_upsdxzs,H_IP) values "
                      "('%04d-%02d-%02d %02d:%02d:%02d',0,'x')",
                      t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        ASSERT_NE(m_check.ExecuteSQL(sql), 0);
    };
    insertAged(10);
    insertAged(3);
    insertAged(0);
    COvfDataGroup stored;
    EXPECT_EQ(recorder.PurgeIfDue(stored, now), 1);
    EXPECT_EQ(Rows(), 3) << "recorddate not known yet: nothing goes";

    stored.Add(UInt(kItemRecordDate, 7));
    EXPECT_EQ(recorder.PurgeIfDue(stored, now), 1);
    EXPECT_EQ(Rows(), 2);

    insertAged(20);
    EXPECT_EQ(recorder.PurgeIfDue(stored, now + 3600), 1);
    EXPECT_EQ(Rows(), 3) << "once a day";
    EXPECT_EQ(recorder.PurgeIfDue(stored, now + 86400), 1);
    EXPECT_EQ(Rows(), 2);

    COvfDataGroup keepAll;
    keepAll.Add(UInt(kItemRecordDate, 0));
    insertAged(400);
    EXPECT_EQ(recorder.PurgeIfDue(keepAll, now + 3 * 86400), 1);
    EXPECT_EQ(Rows(), 3) << "0 keeps everything";
}

TEST_P(HistoryTest, AFailedInsertIsLoggedAndTheRecorderGoesOn) {
    ASSERT_NE(m_check.ExecuteSQL("drop table T_History"), 0);
    CHistoryRecorder recorder(&m_db);
    COvfDataGroup stored;
    stored.Add(0, kItemDisconnected);
    EXPECT_EQ(recorder.Tick(stored, At(2026, 1, 1, 0, 0, 0)), 0);
    EXPECT_EQ(recorder.Tick(stored, At(2026, 1, 1, 0, 0, 1)), 0);
    CHistoryRecorder without(nullptr);
    EXPECT_EQ(without.Tick(stored, At(2026, 1, 1, 0, 0, 2)), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryTest,
                         ::testing::Values(Backend::kSqlite, Backend::kMariaDb),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

TEST(HistoryTimer, FollowsIsrecordAndRecordspace) {
    struct Case {
        int isRecord;  // -1 absent
        int space;     // -1 absent
        int ms;
    };
    const Case cases[] = {{-1, -1, 0}, {1, -1, 0}, {0, 5, 0}, {1, 5, 300000}, {1, 0, 60000}};
    for (const Case& c : cases) {
        COvfDataGroup stored;
        if (c.isRecord >= 0) {
            stored.Add(c.isRecord, kItemIsRecord);
        }
        if (c.space >= 0) {
            stored.Add(UInt(kItemRecordSpace, c.space));
        }
        EXPECT_EQ(CHistoryRecorder::TimerIntervalMs(stored), c.ms) << c.isRecord << " " << c.space;
    }
}

}  // namespace
