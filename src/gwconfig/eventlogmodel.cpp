// The event log viewer's rules.
#include "gwconfig/eventlogmodel.h"

#include <algorithm>
#include <cstdio>

#include "gwconfig/csvwriter.h"
#include "gwconfig/gwconfigstrings.h"
#include "ovdb/ovdb.h"
#include "ovtranslate/translate.h"

namespace {

constexpr const char* kSelect =
    "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN T_Event_type "
    "ON T_Event.et_id = T_Event_type.et_id where e_date>#%s# and e_date<#%s#";

std::string DayText(const EventDay& d, const char* time) {
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d-%d %s", d.year, d.month, d.day, time);
    return text;
}

}  // namespace

EventDay EventDay::Local(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string EventLevelText(int level) {
    switch (level) {
        case 1:
            return TranslatedConfigText(kStrLevelWarning);
        case 2:
            return TranslatedConfigText(kStrLevelSevere);
        default:
            return TranslatedConfigText(kStrLevelGeneral);
    }
}

CEventLogModel::CEventLogModel(COvDB* db, Clock clock) : m_pDb(db), m_clock(std::move(clock)) {
    const std::time_t now = Now();
    from = EventDay::Local(now - kDefaultSpan);
    to = EventDay::Local(now);
    m_from = from;
    m_to = to;
}

std::time_t CEventLogModel::Now() const {
    return m_clock ? m_clock() : std::time(nullptr);
}

std::string CEventLogModel::PageSql(int lastId) const {
    char sql[512];
    std::snprintf(sql, sizeof sql, kSelect, DayText(m_from, "0:0:0").c_str(),
                  DayText(m_to, "23:59:59").c_str());
    std::string text = sql;
    if (m_level != kAllLevels) {
        text += " and et_Level=" + std::to_string(m_level);
    }
    // Both bounds on the primary key let the database walk it, newest
    // first, and stop after the page.
    const int top = lastId > 0 ? std::min(lastId - 1, m_highestId) : m_highestId;
    text += " and e_id>=" + std::to_string(m_lowestId) + " and e_id<=" + std::to_string(top);
    // One row more than shown tells whether there is a next page.
    return text + " order by e_id desc limit " + std::to_string(kPageRows + 1);
}

std::string CEventLogModel::WindowSql() const {
    return "e_date>#" + DayText(m_from, "0:0:0") + "# and e_date<#" + DayText(m_to, "23:59:59") +
           "#";
}

bool CEventLogModel::ReadInt(const std::string& sql, const char* column, int* value, bool* failed) {
    if (m_pDb->Open(sql.c_str()) == 0 || m_pDb->MoveFirst() == 0) {
        *failed = true;
        return false;
    }
    if (m_pDb->IsEof()) {
        return false;
    }
    *value = m_pDb->GetIntValue(column);
    return true;
}

bool CEventLogModel::HighestId(int* id, bool* failed) {
    *failed = m_pDb == nullptr;
    return m_pDb != nullptr && ReadInt("select max(e_id) as id from T_Event", "id", id, failed);
}

bool CEventLogModel::WindowIds(int* lowest, int* highest, bool* failed) {
    *failed = false;
    const std::string window = WindowSql();
    int first = 0;
    int last = 0;
    int tableLowest = 0;
    int tableHighest = 0;
    // The window's first and last events by date, through the date index;
    // the ids between them are about the window's size.
    if (!ReadInt("select e_id from T_Event where " + window + " order by e_date, e_id limit 1",
                 "e_id", &first, failed) ||
        !ReadInt(
            "select e_id from T_Event where " + window + " order by e_date desc, e_id desc limit 1",
            "e_id", &last, failed) ||
        !ReadInt("select min(e_id) as id from T_Event", "id", &tableLowest, failed) ||
        !HighestId(&tableHighest, failed)) {
        return false;
    }
    const long long span = static_cast<long long>(last) - first;
    // An event recorded after a clock was put back can lie outside
    // [first, last]; both ways below find it. A primary key walk ends at the
    // event found by date at the latest.
    const bool walkDown = static_cast<long long>(tableHighest) - last < span;
    const bool walkUp = static_cast<long long>(first) - tableLowest < span;
    if (!(walkDown ? ReadInt("select e_id from T_Event where " + window +
                                 " and e_id>=" + std::to_string(last) + " and e_id<=" +
                                 std::to_string(tableHighest) + " order by e_id desc limit 1",
                             "e_id", highest, failed)
                   : ReadInt("select max(e_id) as id from T_Event where " + window, "id", highest,
                             failed)) ||
        !(walkUp ? ReadInt("select e_id from T_Event where " + window +
                               " and e_id>=" + std::to_string(tableLowest) +
                               " and e_id<=" + std::to_string(first) + " order by e_id limit 1",
                           "e_id", lowest, failed)
                 : ReadInt("select min(e_id) as id from T_Event where " + window, "id", lowest,
                           failed))) {
        return false;
    }
    return true;
}

bool CEventLogModel::ReadPage(int lastId, std::vector<EventLogRow>* rows, bool* more) {
    return ReadRows(PageSql(lastId), rows, more);
}

bool CEventLogModel::ReadRows(const std::string& sql, std::vector<EventLogRow>* rows, bool* more) {
    if (m_pDb == nullptr) {
        return false;
    }
    if (m_pDb->Open(sql.c_str()) == 0 || m_pDb->MoveFirst() == 0) {
        return false;
    }
    int n = 0;
    *more = false;
    while (!m_pDb->IsEof()) {
        if (n == kPageRows) {
            *more = true;
            break;
        }
        EventLogRow row;
        row.id = m_pDb->GetIntValue("e_id");
        row.ip = m_pDb->GetStringValue("e_ip");
        row.time = m_pDb->GetStringValue("e_date");
        row.memo = m_pDb->GetStringValue("e_memo");
        row.level = EventLevelText(m_pDb->GetIntValue("ET_level"));
        row.name = GetTranslateText(m_pDb->GetStringValue("ET_desc"));
        rows->push_back(std::move(row));
        ++n;
        if (!m_pDb->MoveNext()) {
            break;
        }
    }
    return true;
}

std::string CEventLogModel::NewerSql(int afterId) const {
    std::string text =
        "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN "
        "T_Event_type ON T_Event.et_id = T_Event_type.et_id where e_id>" +
        std::to_string(afterId);
    if (level >= 0 && level < kAllLevels) {
        text += " and et_Level=" + std::to_string(level);
    }
    return text + " order by e_id limit " + std::to_string(kPageRows + 1);
}

bool CEventLogModel::Newer(int afterId, std::vector<EventLogRow>* rows, bool* more) {
    rows->clear();
    return ReadRows(NewerSql(afterId), rows, more);
}

bool CEventLogModel::Query(std::string* message) {
    if (to < from) {
        *message = TranslatedConfigText(kStrDateOrder);
        return false;
    }
    m_from = from;
    m_to = to;
    m_level = level >= 0 && level < kAllLevels ? level : kAllLevels;
    m_rows.clear();
    m_more = false;
    m_lowestId = 1;
    m_highestId = 0;
    bool failed = m_pDb == nullptr;
    int lowest = 0;
    int highest = 0;
    if (!failed && !WindowIds(&lowest, &highest, &failed) && !failed) {
        return true;  // no event in the window
    }
    m_lowestId = lowest;
    m_highestId = highest;
    if (failed || !ReadPage(0, &m_rows, &m_more)) {
        m_rows.clear();
        *message = TranslatedConfigText(kStrListFailed);
        return false;
    }
    return true;
}

bool CEventLogModel::FetchMore() {
    if (!m_more || m_rows.empty()) {
        return false;
    }
    std::vector<EventLogRow> page;
    bool more = false;
    if (!ReadPage(m_rows.back().id, &page, &more)) {
        return false;
    }
    m_rows.insert(m_rows.end(), page.begin(), page.end());
    m_more = more;
    return true;
}

bool CEventLogModel::Delete(const std::string& statement) {
    if (m_pDb == nullptr || m_pDb->ExecuteSQL(statement.c_str()) == 0) {
        return false;
    }
    std::string ignored;
    from = m_from;
    to = m_to;
    level = m_level;
    Query(&ignored);
    return true;
}

std::vector<std::string> CEventLogModel::ExportHeader() {
    return {TranslatedConfigText(kStrColTime), TranslatedConfigText(kStrColLevel),
            TranslatedConfigText(kStrColName), TranslatedConfigText(kStrColIpAddress),
            TranslatedConfigText(kStrColMemo)};
}

std::vector<std::string> CEventLogModel::ExportFields(const EventLogRow& row) {
    return {row.time, row.level, row.name, row.ip, row.memo};
}

bool CEventLogModel::Export(const std::string& file, int* written, std::string* message) {
    *written = 0;
    CCsvFile csv(file);
    if (!csv.Open() || !csv.Write(ExportHeader())) {
        *message = FormatConfigText(kStrExportFailed, file.c_str());
        return false;
    }
    int lastId = 0;
    bool more = true;
    int count = 0;
    while (more) {
        std::vector<EventLogRow> page;
        if (!ReadPage(lastId, &page, &more)) {
            *message = TranslatedConfigText(kStrListFailed);
            return false;
        }
        for (const EventLogRow& row : page) {
            if (!csv.Write(ExportFields(row))) {
                *message = FormatConfigText(kStrExportFailed, file.c_str());
                return false;
            }
            ++count;
        }
        if (!page.empty()) {
            lastId = page.back().id;
        }
        more = more && !page.empty();
    }
    if (!csv.Finish()) {
        *message = FormatConfigText(kStrExportFailed, file.c_str());
        return false;
    }
    *written = count;
    return true;
}
