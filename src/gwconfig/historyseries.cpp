// Reading and thinning the history samples.
#include "gwconfig/historyseries.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "contracts/events.h"
#include "eventdb/eventtable.h"
#include "eventdb/eventtypetable.h"
#include "eventdb/historytable.h"
#include "ovdb/sqldate.h"

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool Digits(const char* p, int n, int* value) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            return false;
        }
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

}  // namespace

bool CHistorySeries::ParseDate(const char* text, long long* seconds) {
    if (text == nullptr) {
        return false;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!Digits(text, 4, &y) || text[4] != '-' || !Digits(text + 5, 2, &mo) || text[7] != '-' ||
        !Digits(text + 8, 2, &d) || mo < 1 || mo > 12 || d < 1 || d > 31) {
        return false;
    }
    if (text[10] == ' ' || text[10] == 'T') {
        if (!Digits(text + 11, 2, &h) || text[13] != ':' || !Digits(text + 14, 2, &mi)) {
            return false;
        }
        if (text[16] == ':' && !Digits(text + 17, 2, &s)) {
            return false;
        }
    } else if (text[10] != '\0') {
        return false;
    }
    *seconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
               h * 3600 + mi * 60 + s;
    return true;
}

SYSTEMTIME CHistorySeries::NaiveTime(long long seconds) {
    long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int hms = static_cast<int>(seconds - days * 86400);
    // Civil date from days (inverse of DaysFromCivil).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
    return MakeSystemTime(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), hms / 3600,
                          (hms / 60) % 60, hms % 60);
}

std::string CHistorySeries::DateText(long long seconds) {
    return FormatSqlDate(NaiveTime(seconds));
}

long long CHistorySeries::NaiveSeconds(const SYSTEMTIME& t) {
    return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 +
           t.wSecond;
}

const std::vector<UINT>& CHistorySeries::CrisisEvents() {
    static const std::vector<UINT> events{kEventBatteryLow, kEventMainsFailed,  kEventUpsTurnOff,
                                          kEventBypass,     kEventOverheat,     kEventOverload,
                                          kEventUpsFailed,  kEventDisconnected, kEventCapacityLow};
    return events;
}

std::map<UINT, std::string> CHistorySeries::EventNames(COvDB& db) {
    std::map<UINT, std::string> names;
    std::vector<EventTypeName> read;
    CEventTypeTable(db).Names(&read);
    for (EventTypeName& name : read) {
        names[static_cast<UINT>(name.eventId)] = std::move(name.desc);
    }
    return names;
}

bool CHistorySeries::Read(COvDB& db, long long from, long long to, HistoryData* out) {
    *out = HistoryData();
    const SYSTEMTIME first = NaiveTime(from);
    const SYSTEMTIME last = NaiveTime(to);
    if (!CHistoryTable(db).Samples(CHistoryTable::Columns::kChart, first, &last,
                                   [out](const SYSTEMTIME& date, const HistorySample& s) {
                                       out->times.push_back(NaiveSeconds(date));
                                       out->inputVoltage.push_back(s.inputVoltage);
                                       out->outputVoltage.push_back(s.outputVoltage);
                                       out->load.push_back(s.outputLoad);
                                       out->capacity.push_back(s.batteryCapacity);
                                   })) {
        *out = HistoryData();
        return false;
    }
    std::vector<EventMark> marks;
    if (!CEventTable(db).Marks(first, last, CrisisEvents(), &marks)) {
        *out = HistoryData();
        return false;
    }
    for (const EventMark& mark : marks) {
        out->events.push_back({NaiveSeconds(mark.date), static_cast<UINT>(mark.eventId)});
    }
    return true;
}

std::vector<ChartPoint> CHistorySeries::Decimate(const std::vector<long long>& times,
                                                 const std::vector<float>& values, long long from,
                                                 long long to, int columns) {
    std::vector<ChartPoint> points;
    const std::size_t n = std::min(times.size(), values.size());
    if (n == 0 || columns <= 0 || to <= from) {
        return points;
    }
    // Few enough samples: every one of them.
    if (n <= static_cast<std::size_t>(columns) * 2) {
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            points.push_back({times[i], values[i]});
        }
        return points;
    }
    points.reserve(static_cast<std::size_t>(columns) * 2);
    const double width = static_cast<double>(to - from) / columns;
    std::size_t i = 0;
    while (i < n) {
        const long long column = std::clamp<long long>(
            static_cast<long long>(static_cast<double>(times[i] - from) / width), 0, columns - 1);
        std::size_t low = i;
        std::size_t high = i;
        std::size_t j = i + 1;
        for (; j < n; ++j) {
            const long long c = std::clamp<long long>(
                static_cast<long long>(static_cast<double>(times[j] - from) / width), 0,
                columns - 1);
            if (c != column) {
                break;
            }
            if (values[j] < values[low]) {
                low = j;
            }
            if (values[j] > values[high]) {
                high = j;
            }
        }
        const std::size_t first = std::min(low, high);
        const std::size_t second = std::max(low, high);
        points.push_back({times[first], values[first]});
        if (second != first) {
            points.push_back({times[second], values[second]});
        }
        i = j;
    }
    return points;
}

long long CLocalEpoch::Ms(long long naiveSeconds) {
    const long long hour = naiveSeconds / 3600;
    auto it = m_offsets.find(hour);
    if (it == m_offsets.end()) {
        // The wall clock of this hour read in the local zone gives the
        // zone's offset for it (DST changes only on whole hours).
        const std::time_t naive = static_cast<std::time_t>(hour * 3600);
        std::tm wall{};
        gmtime_r(&naive, &wall);
        wall.tm_isdst = -1;
        const std::time_t real = std::mktime(&wall);
        it = m_offsets.emplace(hour, static_cast<long long>(real) - hour * 3600).first;
    }
    return (naiveSeconds + it->second) * 1000;
}

long long CHistorySeries::TickStep(HistorySpan span) {
    switch (span) {
        case HistorySpan::kDay:
            return 3 * 3600;
        case HistorySpan::kWeek:
            return 86400;
        case HistorySpan::kMonth:
            return 5 * 86400;
    }
    return 86400;
}

std::vector<long long> CHistorySeries::TickTimes(long long from, long long to, long long step) {
    std::vector<long long> ticks;
    if (step <= 0 || to <= from) {
        return ticks;
    }
    // The first multiple of step after from (floor division for times
    // before the epoch).
    long long t = (from >= 0 ? from / step : (from - step + 1) / step) * step;
    if (t <= from) {
        t += step;
    }
    for (; t <= to; t += step) {
        ticks.push_back(t);
    }
    return ticks;
}
