// Reading the history table.
#include "ctlhistory.h"

#include <cstdio>

#include "ctljson.h"
#include "eventdb/historytable.h"
#include "gwconfig/csvwriter.h"
#include "ovapi/numbertext.h"
#include "ovdb/sqldate.h"

namespace {

// The printed names of the table's columns beside H_date, in their order.
constexpr const char* kNames[] = {
    "input_voltage",  "input_frequency",
    "output_voltage", "output_frequency",
    "load",           "battery_charge",
    "temperature",    "battery_voltage",
    "on_battery",     "battery_low",
    "bypass",         "ups_failed",
    "ups_type",       "self_test",
    "turning_off",    "beeper",
    "comm_lost",      "link",
};

std::string TimeText(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
}

}  // namespace

const std::vector<std::string>& HistoryColumns() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"time"};
        n.insert(n.end(), std::begin(kNames), std::end(kNames));
        return n;
    }();
    return names;
}

bool ReadHistory(COvDB& db, const EventDay& from, const EventDay& to, ListFormat format,
                 const std::function<void(const std::string&)>& line) {
    const std::span<const HistoryColumn> columns = CHistoryTable::AllColumns();
    if (columns.size() != std::size(kNames)) {
        return false;  // a column the table gained without a printed name
    }
    const SYSTEMTIME first = MakeSystemTime(from.year, from.month, from.day);
    const SYSTEMTIME last = MakeSystemTime(to.year, to.month, to.day, 23, 59, 59);
    // CSV names its columns first, also for an empty range; JSON lines do not.
    bool named = format == ListFormat::kJson;
    auto name = [&] {
        if (!named) {
            line(CsvLine(HistoryColumns()));
            named = true;
        }
    };
    const bool read = CHistoryTable(db).Samples(
        CHistoryTable::Columns::kAll, first, &last,
        [&](const SYSTEMTIME& date, const HistorySample& sample) {
            name();
            std::vector<std::string> fields;
            CJsonObject json;
            const std::string time = TimeText(date);
            fields.push_back(time);
            json.Text("time", time);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const HistoryColumn& c = columns[i];
                if (c.real != nullptr) {
                    const float value = sample.*(c.real);
                    fields.push_back(FixedText(value, 1));
                    json.Real(kNames[i], value, 1);
                } else if (c.integer != nullptr) {
                    const int value = sample.*(c.integer);
                    fields.push_back(std::to_string(value));
                    json.Number(kNames[i], value);
                } else {
                    const std::string& value = sample.*(c.text);
                    fields.push_back(value);
                    json.Text(kNames[i], value);
                }
            }
            line(format == ListFormat::kJson ? json.Str() + "\n" : CsvLine(fields));
        });
    if (read) {
        name();
    }
    return read;
}
