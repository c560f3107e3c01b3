// Guards the readers and writers of T_History on both backends: a sample
// written and read back column by column (numbers with '.' under a ','
// locale, an address holding a quote), the samples of a range in time order
// with both bounds inclusive or open above, a reader's column set leaving
// the others as a fresh sample has them, and the removal of what lies
// strictly before a time.
#include <gtest/gtest.h>

#include <vector>

#include "eventdb/historytable.h"
#include "ovdb/sqldate.h"
#include "support/commalocale.h"
#include "tabledb.h"

namespace {

const bool kInstalled = (DbTestEnvironment::Install(), true);

struct Read {
    SYSTEMTIME date;
    HistorySample sample;
};

class HistoryTable : public eventdbtest::TableTest {
protected:
    // Samples at 10:00, 10:01 ... of 2026-03-01, the load rising by one.
    void Fill(int samples) {
        CHistoryTable table(Db());
        for (int i = 0; i < samples; ++i) {
            HistorySample s;
            s.outputLoad = static_cast<float>(20 + i);
            s.mains = i % 2;
            s.disconnected = 0;
            ASSERT_TRUE(table.Insert(MakeSystemTime(2026, 3, 1, 10, i), s));
        }
    }
    std::vector<Read> Samples(CHistoryTable::Columns columns, const SYSTEMTIME& from,
                              const SYSTEMTIME* to) {
        std::vector<Read> rows;
        EXPECT_TRUE(CHistoryTable(Db()).Samples(
            columns, from, to, [&](const SYSTEMTIME& date, const HistorySample& s) {
                rows.push_back({date, s});
            }));
        return rows;
    }
};

TEST_P(HistoryTable, ASampleComesBackColumnByColumn) {
    CommaDecimalLocale comma;
    HistorySample s{231.25f, 49.5f, 229.75f, 50.25f, 35.5f, 87.25f, 31.75f, 27, 1,
                    0,       1,     0,       2,      0,     1,      1,      0,  "ups'1.example"};
    ASSERT_TRUE(CHistoryTable(Db()).Insert(MakeSystemTime(2026, 3, 1, 23, 59, 59), s));
    const std::vector<Read> rows =
        Samples(CHistoryTable::Columns::kAll, MakeSystemTime(2026, 3, 1), nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(FormatSqlDate(rows[0].date), "2026-03-01 23:59:59");
    const HistorySample& r = rows[0].sample;
    EXPECT_FLOAT_EQ(r.inputVoltage, 231.25f);
    EXPECT_FLOAT_EQ(r.inputFrequency, 49.5f);
    EXPECT_FLOAT_EQ(r.outputVoltage, 229.75f);
    EXPECT_FLOAT_EQ(r.outputFrequency, 50.25f);
    EXPECT_FLOAT_EQ(r.outputLoad, 35.5f);
    EXPECT_FLOAT_EQ(r.batteryCapacity, 87.25f);
    EXPECT_FLOAT_EQ(r.temperature, 31.75f);
    EXPECT_EQ(r.batteryVoltage, 27);
    EXPECT_EQ(std::vector<int>({r.mains, r.batteryLow, r.bypass, r.upsFailed, r.upsType, r.testing,
                                r.shutdown, r.beeper, r.disconnected}),
              std::vector<int>({1, 0, 1, 0, 2, 0, 1, 1, 0}));
    EXPECT_EQ(r.address, "ups'1.example");
}

TEST_P(HistoryTable, ARangeReadsItsBoundsAndOnlyTheColumnsAsked) {
    Fill(5);
    const SYSTEMTIME from = MakeSystemTime(2026, 3, 1, 10, 1);
    const SYSTEMTIME to = MakeSystemTime(2026, 3, 1, 10, 3);
    const std::vector<Read> chart = Samples(CHistoryTable::Columns::kChart, from, &to);
    ASSERT_EQ(chart.size(), 3u) << "10:01 to 10:03, both included";
    EXPECT_FLOAT_EQ(chart[0].sample.outputLoad, 21.0f);
    EXPECT_FLOAT_EQ(chart[2].sample.outputLoad, 23.0f);
    EXPECT_EQ(chart[1].sample.mains, -1) << "not asked for: as a fresh sample";

    const std::vector<Read> onward = Samples(CHistoryTable::Columns::kDischarge, from, nullptr);
    ASSERT_EQ(onward.size(), 4u);
    EXPECT_EQ(onward[0].date.wMinute, 1);
    EXPECT_EQ(onward[3].date.wMinute, 4);
    EXPECT_EQ(onward[0].sample.mains, 1);
    EXPECT_EQ(onward[1].sample.mains, 0);
    EXPECT_EQ(onward[0].sample.disconnected, 0);
    EXPECT_FLOAT_EQ(onward[0].sample.inputVoltage, 0.0f) << "not asked for";
}

TEST_P(HistoryTable, PurgeRemovesWhatLiesBefore) {
    Fill(4);
    ASSERT_TRUE(CHistoryTable(Db()).Purge(MakeSystemTime(2026, 3, 1, 10, 2)));
    const std::vector<Read> kept =
        Samples(CHistoryTable::Columns::kChart, MakeSystemTime(2026, 1, 1), nullptr);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].date.wMinute, 2) << "the sample at the time itself stays";
}

AW_TABLE_TEST_BACKENDS(HistoryTable);

}  // namespace
