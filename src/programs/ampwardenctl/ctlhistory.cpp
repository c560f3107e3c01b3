// Reading the history table.
#include "ctlhistory.h"

#include <cstdio>

#include "ctljson.h"
#include "gwconfig/csvwriter.h"
#include "ovapi/numbertext.h"
#include "ovdb/ovdb.h"

namespace {

enum class Kind { kTime, kReal, kInt, kText };

struct HistoryColumn {
    const char* column;  // in T_History
    const char* name;    // as printed
    Kind kind;
};

constexpr HistoryColumn kColumns[] = {
    {"H_date", "time", Kind::kTime},
    {"H_srdy", "input_voltage", Kind::kReal},
    {"H_srpl", "input_frequency", Kind::kReal},
    {"H_scdy", "output_voltage", Kind::kReal},
    {"H_scpl", "output_frequency", Kind::kReal},
    {"H_scfz", "load", Kind::kReal},
    {"H_dcrl", "battery_charge", Kind::kReal},
    {"H_jnwd", "temperature", Kind::kReal},
    {"H_Dcdy", "battery_voltage", Kind::kInt},
    {"H_sdsrzs", "on_battery", Kind::kInt},
    {"H_dcdyzs", "battery_low", Kind::kInt},
    {"H_plzs", "bypass", Kind::kInt},
    {"H_gzzs", "ups_failed", Kind::kInt},
    {"H_upslxzs", "ups_type", Kind::kInt},
    {"H_csztzs", "self_test", Kind::kInt},
    {"H_gjjhzs", "turning_off", Kind::kInt},
    {"H_lbjhzs", "beeper", Kind::kInt},
    {"H_upsdxzs", "comm_lost", Kind::kInt},
    {"H_IP", "link", Kind::kText},
};

std::string DayText(const EventDay& d, const char* time) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %s", d.year, d.month, d.day, time);
    return text;
}

std::string TimeText(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
}

}  // namespace

const std::vector<std::string>& HistoryColumns() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const HistoryColumn& c : kColumns) {
            n.push_back(c.name);
        }
        return n;
    }();
    return names;
}

std::string HistoryStatement(const EventDay& from, const EventDay& to) {
    std::string sql = "select ";
    for (const HistoryColumn& c : kColumns) {
        sql += std::string(c.column) + (&c == &kColumns[std::size(kColumns) - 1] ? " " : ",");
    }
    return sql + "from T_History where H_date>=#" + DayText(from, "00:00:00") + "# and H_date<=#" +
           DayText(to, "23:59:59") + "# order by H_date";
}

bool ReadHistory(COvDB& db, const EventDay& from, const EventDay& to, ListFormat format,
                 const std::function<void(const std::string&)>& line) {
    if (db.Open(HistoryStatement(from, to).c_str()) == 0 || db.MoveFirst() == 0) {
        return false;
    }
    if (format != ListFormat::kJson) {
        line(CsvLine(HistoryColumns()));
    }
    while (!db.IsEof()) {
        std::vector<std::string> fields;
        CJsonObject json;
        for (const HistoryColumn& c : kColumns) {
            switch (c.kind) {
                case Kind::kTime: {
                    const std::string time = TimeText(db.GetDateTimeValue(c.column));
                    fields.push_back(time);
                    json.Text(c.name, time);
                    break;
                }
                case Kind::kReal: {
                    const float value = db.GetFloatValue(c.column);
                    fields.push_back(FixedText(value, 1));
                    json.Real(c.name, value, 1);
                    break;
                }
                case Kind::kInt: {
                    const int value = db.GetIntValue(c.column);
                    fields.push_back(std::to_string(value));
                    json.Number(c.name, value);
                    break;
                }
                case Kind::kText: {
                    const std::string value = db.GetStringValue(c.column);
                    fields.push_back(value);
                    json.Text(c.name, value);
                    break;
                }
            }
        }
        line(format == ListFormat::kJson ? json.Str() + "\n" : CsvLine(fields));
        if (!db.MoveNext()) {
            break;
        }
    }
    return true;
}
