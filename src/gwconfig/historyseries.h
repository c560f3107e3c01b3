// CHistorySeries: what the history chart shows, without the chart: the
// stored samples of a period (input and output voltage, load, battery
// capacity) and the crisis events recorded in it, read through the tables'
// readers (eventdb) with queries bounded by the date indexes, and thinned to
// what a chart of so many pixel columns can show (each column keeps its
// lowest and highest value, so a short dip still shows).
//
// Times are the stored local wall-clock times as seconds, counted as if
// they were UTC ("naive" seconds), so that no time zone is looked up per
// row; LocalEpochMs turns them into real instants for the chart's axis.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class COvDB;

enum class HistorySpan { kDay = 1, kWeek = 7, kMonth = 30 };

struct AW_EXPORT HistoryData {
    std::vector<long long> times;  // naive seconds, rising
    std::vector<float> inputVoltage;
    std::vector<float> outputVoltage;
    std::vector<float> load;
    std::vector<float> capacity;
    struct Event {
        long long time;
        UINT id;
    };
    std::vector<Event> events;  // crisis events begun, rising

    std::size_t Size() const { return times.size(); }
};

struct AW_EXPORT ChartPoint {
    long long time;
    float value;
    bool operator==(const ChartPoint&) const = default;
};

class AW_EXPORT CHistorySeries {
public:
    // "YYYY-MM-DD HH:MM:SS" (or a prefix of date and time) as naive seconds;
    // false for anything else.
    static bool ParseDate(const char* text, long long* seconds);
    static std::string DateText(long long seconds);
    static long long NaiveSeconds(const SYSTEMTIME& time);
    static SYSTEMTIME NaiveTime(long long seconds);
    // The crisis events marked on the chart: the conditions that can start
    // a shutdown countdown.
    static const std::vector<UINT>& CrisisEvents();

    // The event catalogue's names (T_Event_Type), for the marks' tips.
    static std::map<UINT, std::string> EventNames(COvDB& db);

    // Reads the period into *out. false when a query failed (out is then
    // empty).
    static bool Read(COvDB& db, long long from, long long to, HistoryData* out);

    // values over [from, to] thinned for columns pixel columns: per column
    // its first lowest and highest points in time order.
    static std::vector<ChartPoint> Decimate(const std::vector<long long>& times,
                                            const std::vector<float>& values, long long from,
                                            long long to, int columns);

    // The time axis' ticks of a span: every three hours on the hour for a
    // day, every midnight for a week, every fifth midnight for a month.
    static long long TickStep(HistorySpan span);
    // The ticks over (from, to], whole multiples of step in naive seconds
    // (so on the hour, or at midnight, of the local wall clock).
    static std::vector<long long> TickTimes(long long from, long long to, long long step);
};

// Naive seconds to milliseconds since the epoch in the local time zone, the
// zone's offset looked up once per hour of the data (the series of a chart
// go over the same hours one after another).
class AW_EXPORT CLocalEpoch {
public:
    long long Ms(long long naiveSeconds);

private:
    std::unordered_map<long long, long long> m_offsets;  // hour -> seconds
};
