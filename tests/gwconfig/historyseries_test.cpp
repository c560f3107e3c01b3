// Guards what the history chart reads and thins: the stored dates as naive
// seconds and back, a period's samples in time order and nothing outside it
// from the shipped database, only the crisis events that began, and the
// thinning that keeps each column's lowest and highest value (a short
// mains dip must still show in a month of samples).
#include "gwconfig/historyseries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "contracts/events.h"
#include "ovdb/dbsettings.h"
#include "ovdb/ovdb.h"
#include "support/tempdir.h"

namespace {

TEST(HistoryDates, StoredTextAndNaiveSecondsRoundTrip) {
    long long s = 0;
    ASSERT_TRUE(CHistorySeries::ParseDate("2026-03-29 02:30:05", &s));
    EXPECT_EQ(CHistorySeries::DateText(s), "2026-03-29 02:30:05");
    ASSERT_TRUE(CHistorySeries::ParseDate("1970-01-02", &s));
    EXPECT_EQ(s, 86400);
    ASSERT_TRUE(CHistorySeries::ParseDate("2024-02-29T23:59:59", &s));
    EXPECT_EQ(CHistorySeries::DateText(s + 1), "2024-03-01 00:00:00");
    for (const char* bad : {"", "2026-13-01 00:00:00", "2026-1-01", "yesterday", "2026-03-29x"}) {
        EXPECT_FALSE(CHistorySeries::ParseDate(bad, &s)) << bad;
    }
}

TEST(HistoryDecimate, KeepsEveryColumnsExtremesInTimeOrder) {
    std::vector<long long> times;
    std::vector<float> values;
    // A month of one-minute samples at 230 V with one two-minute dip to 0.
    const long long start = 0;
    for (long long i = 0; i < 43200; ++i) {
        times.push_back(start + i * 60);
        values.push_back(i == 20000 || i == 20001 ? 0.0f : 230.0f);
    }
    std::vector<ChartPoint> points =
        CHistorySeries::Decimate(times, values, start, start + 43200 * 60, 800);
    EXPECT_LE(points.size(), 1600u);
    EXPECT_GE(points.size(), 800u);
    bool dip = false;
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_LT(points[i - 1].time, points[i].time);
    }
    for (const ChartPoint& p : points) {
        dip = dip || p.value == 0.0f;
    }
    EXPECT_TRUE(dip);

    // Few samples are all drawn; no samples or no width draw nothing.
    std::vector<long long> few{10, 20, 30};
    std::vector<float> fewValues{1, 2, 3};
    EXPECT_EQ(CHistorySeries::Decimate(few, fewValues, 0, 100, 800).size(), 3u);
    EXPECT_TRUE(CHistorySeries::Decimate({}, {}, 0, 100, 800).empty());
    EXPECT_TRUE(CHistorySeries::Decimate(few, fewValues, 0, 100, 0).empty());
}

// The time axis' ticks fall on whole hours and at midnight, never at the
// moment the chart was opened, and none is at the left edge itself.
TEST(HistoryTicks, OnTheHourOrAtMidnightInsideThePeriod) {
    long long now = 0;
    ASSERT_TRUE(CHistorySeries::ParseDate("2026-05-31 12:34:56", &now));
    auto text = [](const std::vector<long long>& ticks) {
        std::string all;
        for (long long t : ticks) {
            all += (all.empty() ? "" : " ") + CHistorySeries::DateText(t).substr(5, 11);
        }
        return all;
    };
    const long long day = CHistorySeries::TickStep(HistorySpan::kDay);
    EXPECT_EQ(text(CHistorySeries::TickTimes(now - 86400, now, day)),
              "05-30 15:00 05-30 18:00 05-30 21:00 05-31 00:00 05-31 03:00 05-31 06:00 "
              "05-31 09:00 05-31 12:00");
    const long long week = CHistorySeries::TickStep(HistorySpan::kWeek);
    const std::vector<long long> days = CHistorySeries::TickTimes(now - 7 * 86400, now, week);
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(CHistorySeries::DateText(days.front()), "2026-05-25 00:00:00");
    EXPECT_EQ(CHistorySeries::DateText(days.back()), "2026-05-31 00:00:00");
    // Opened at midnight: the tick at the left edge is left out, the one
    // at the right edge is there.
    long long midnight = 0;
    ASSERT_TRUE(CHistorySeries::ParseDate("2026-05-31 00:00:00", &midnight));
    const std::vector<long long> edge = CHistorySeries::TickTimes(midnight - 86400, midnight, day);
    ASSERT_EQ(edge.size(), 8u);
    EXPECT_EQ(edge.back(), midnight);
    for (long long t : CHistorySeries::TickTimes(now - 30 * 86400, now,
                                                 CHistorySeries::TickStep(HistorySpan::kMonth))) {
        EXPECT_EQ(CHistorySeries::DateText(t).substr(11), "00:00:00");
    }
}

TEST(HistoryRead, APeriodsSamplesAndItsCrisisEventsFromTheDatabase) {
    ProgramHome home("gwhist");
    std::filesystem::copy_file(AW_BUILT_DATABASE, home.file("gridwarden.mdb"));
    COvDB db;
    ASSERT_EQ(ConnectConfigured(db), 1);
    auto sample = [&](const char* date, double volts) {
        std::string sql = "insert into T_History(H_date,H_srdy,H_scdy,H_scfz,H_dcrl) values(#" +
                          std::string(date) + "#," + std::to_string(volts) + ",229.5,35,100)";
        ASSERT_EQ(db.ExecuteSQL(sql.c_str()), 1) << sql;
    };
    sample("2026-05-01 11:59:59", 1);  // before the period
    sample("2026-05-01 12:10:00", 231);
    sample("2026-05-01 12:00:00", 230);
    sample("2026-05-02 12:00:01", 2);  // after it
    auto event = [&](const char* date, UINT id) {
        std::string sql = "insert into T_Event(et_id,e_ip,e_date,e_memo) values(" +
                          std::to_string(id) + ",'127.0.0.1',#" + date + "#,'')";
        ASSERT_EQ(db.ExecuteSQL(sql.c_str()), 1) << sql;
    };
    event("2026-05-01 13:00:00", kEventMainsFailed);
    event("2026-05-01 13:05:00", ClearingEventOf(kEventMainsFailed));
    event("2026-05-01 14:00:00", kEventSelfTest);
    event("2026-05-03 14:00:00", kEventOverload);

    long long from = 0;
    long long to = 0;
    ASSERT_TRUE(CHistorySeries::ParseDate("2026-05-01 12:00:00", &from));
    to = from + 86400;
    HistoryData data;
    ASSERT_TRUE(CHistorySeries::Read(db, from, to, &data));
    ASSERT_EQ(data.Size(), 2u);
    EXPECT_EQ(CHistorySeries::DateText(data.times[0]), "2026-05-01 12:00:00");
    EXPECT_FLOAT_EQ(data.inputVoltage[0], 230);
    EXPECT_FLOAT_EQ(data.inputVoltage[1], 231);
    EXPECT_FLOAT_EQ(data.outputVoltage[1], 229.5f);
    EXPECT_FLOAT_EQ(data.load[1], 35);
    EXPECT_FLOAT_EQ(data.capacity[1], 100);
    ASSERT_EQ(data.events.size(), 1u);
    EXPECT_EQ(data.events[0].id, kEventMainsFailed);
    EXPECT_EQ(CHistorySeries::DateText(data.events[0].time), "2026-05-01 13:00:00");
}

}  // namespace
