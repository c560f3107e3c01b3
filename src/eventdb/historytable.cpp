// The history samples' statements.
#include "eventdb/historytable.h"

#include <charconv>

#include "eventdb/foreachrow.h"
#include "eventdb/sqltext.h"
#include "ovdb/sqldate.h"

namespace {

using Column = HistoryColumn;

// In the table's (and the insert's) order.
constexpr Column kColumns[] = {
    {"H_srdy", &HistorySample::inputVoltage, nullptr, nullptr},
    {"H_srpl", &HistorySample::inputFrequency, nullptr, nullptr},
    {"H_scdy", &HistorySample::outputVoltage, nullptr, nullptr},
    {"H_scpl", &HistorySample::outputFrequency, nullptr, nullptr},
    {"H_scfz", &HistorySample::outputLoad, nullptr, nullptr},
    {"H_dcrl", &HistorySample::batteryCapacity, nullptr, nullptr},
    {"H_jnwd", &HistorySample::temperature, nullptr, nullptr},
    {"H_Dcdy", nullptr, &HistorySample::batteryVoltage, nullptr},
    {"H_sdsrzs", nullptr, &HistorySample::mains, nullptr},
    {"H_dcdyzs", nullptr, &HistorySample::batteryLow, nullptr},
    {"H_plzs", nullptr, &HistorySample::bypass, nullptr},
    {"H_gzzs", nullptr, &HistorySample::upsFailed, nullptr},
    {"H_upslxzs", nullptr, &HistorySample::upsType, nullptr},
    {"H_csztzs", nullptr, &HistorySample::testing, nullptr},
    {"H_gjjhzs", nullptr, &HistorySample::shutdown, nullptr},
    {"H_lbjhzs", nullptr, &HistorySample::beeper, nullptr},
    {"H_upsdxzs", nullptr, &HistorySample::disconnected, nullptr},
    {"H_IP", nullptr, nullptr, &HistorySample::address},
};
enum : std::size_t { kSrdy = 0, kScdy = 2, kScfz = 4, kDcrl = 5, kSdsrzs = 8, kUpsdxzs = 16 };

const Column* const kChart[] = {&kColumns[kSrdy], &kColumns[kScdy], &kColumns[kScfz],
                                &kColumns[kDcrl]};
const Column* const kDischarge[] = {&kColumns[kScfz], &kColumns[kDcrl], &kColumns[kSdsrzs],
                                    &kColumns[kUpsdxzs]};

std::vector<const Column*> Asked(CHistoryTable::Columns columns) {
    switch (columns) {
        case CHistoryTable::Columns::kChart:
            return {std::begin(kChart), std::end(kChart)};
        case CHistoryTable::Columns::kDischarge:
            return {std::begin(kDischarge), std::end(kDischarge)};
        case CHistoryTable::Columns::kAll:
            break;
    }
    std::vector<const Column*> all;
    for (const Column& c : kColumns) {
        all.push_back(&c);
    }
    return all;
}

std::string ColumnList(std::span<const Column* const> columns) {
    std::string list = "H_date";
    for (const Column* c : columns) {
        list += std::string(",") + c->name;
    }
    return list;
}

std::string Fixed2(float value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                std::chars_format::fixed, 2);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.00");
}

}  // namespace

std::span<const HistoryColumn> CHistoryTable::AllColumns() {
    return kColumns;
}

std::string CHistoryTable::InsertStatement(const SYSTEMTIME& date, const HistorySample& sample) {
    const std::vector<const Column*> all = Asked(Columns::kAll);
    std::string sql =
        "insert into T_History(" + ColumnList(all) + ")  values (" + SqlText(FormatSqlDate(date));
    for (const Column* c : all) {
        sql += ",";
        if (c->real != nullptr) {
            sql += Fixed2(sample.*(c->real));
        } else if (c->integer != nullptr) {
            sql += std::to_string(sample.*(c->integer));
        } else {
            sql += SqlText(sample.*(c->text));
        }
    }
    return sql + ")";
}

bool CHistoryTable::Insert(const SYSTEMTIME& date, const HistorySample& sample) {
    return m_db.ExecuteSQL(InsertStatement(date, sample).c_str()) != 0;
}

std::string CHistoryTable::PurgeStatement(const SYSTEMTIME& before) {
    return "delete from T_History where H_date<#" + FormatSqlDate(before) + "#";
}

bool CHistoryTable::Purge(const SYSTEMTIME& before) {
    return m_db.ExecuteSQL(PurgeStatement(before).c_str()) != 0;
}

std::string CHistoryTable::SamplesStatement(Columns columns, const SYSTEMTIME& from,
                                            const SYSTEMTIME* to) {
    // Bounded on H_date, which the index covers; the rows come in time order.
    std::string sql = "select " + ColumnList(Asked(columns)) + " from T_History where H_date>=#" +
                      FormatSqlDate(from) + "#";
    if (to != nullptr) {
        sql += " and H_date<=#" + FormatSqlDate(*to) + "#";
    }
    return sql + " order by H_date";
}

bool CHistoryTable::Samples(Columns columns, const SYSTEMTIME& from, const SYSTEMTIME* to,
                            const Visit& visit) {
    const std::vector<const Column*> asked = Asked(columns);
    HistorySample sample;
    return ForEachRow(m_db, SamplesStatement(columns, from, to), [&] {
        const SYSTEMTIME date = m_db.GetDateTimeValue("H_date");
        for (const Column* c : asked) {
            if (c->real != nullptr) {
                sample.*(c->real) = m_db.GetFloatValue(c->name);
            } else if (c->integer != nullptr) {
                sample.*(c->integer) = m_db.GetIntValue(c->name);
            } else {
                sample.*(c->text) = m_db.GetStringValue(c->name);
            }
        }
        visit(date, sample);
    });
}
