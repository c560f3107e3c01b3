// The recorded events' statements.
#include "eventdb/eventtable.h"

#include "eventdb/foreachrow.h"
#include "eventdb/sqltext.h"
#include "ovdb/sqldate.h"

namespace {

// The events with their type's level and name; the conditions follow.
constexpr const char* kJoined =
    "SELECT e_id, T_Event.et_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER "
    "JOIN T_Event_type ON T_Event.et_id = T_Event_type.et_id where ";

// The days of a listed window, compared strictly.
std::string Window(const EventDay& from, const EventDay& to) {
    return "e_date>#" + from.Text("0:0:0") + "# and e_date<#" + to.Text("23:59:59") + "#";
}

std::string LevelCondition(std::optional<int> level) {
    return level ? " and et_Level=" + std::to_string(*level) : std::string();
}

std::string IdRange(int lowestId, int highestId) {
    return " and e_id>=" + std::to_string(lowestId) + " and e_id<=" + std::to_string(highestId);
}

const char* Extreme(CEventTable::End end) {
    return end == CEventTable::End::kLowest ? "min" : "max";
}

}  // namespace

std::string CEventTable::InsertStatement(int eventId, const std::string& link,
                                         const SYSTEMTIME& time, const std::string& desc) {
    return "insert into t_event(et_id,e_ip,e_date,e_memo) values(" + std::to_string(eventId) + "," +
           SqlText(link) + "," + SqlText(FormatSqlDate(time)) + "," + SqlText(desc, '"') + ")";
}

std::string CEventTable::PruneStatement(UINT limit) {
    return "DELETE FROM T_Event WHERE e_id < (SELECT MIN(e_id) FROM (SELECT e_id FROM T_Event "
           "ORDER BY e_id DESC LIMIT " +
           std::to_string(limit) + ") AS kept)";
}

std::string CEventTable::DeleteDaysStatement(const EventDay& from, const EventDay& to) {
    return "DELETE FROM T_Event WHERE e_date>=#" + from.Text("00:00:00") + "# and e_date<=#" +
           to.Text("23:59:59") + "#";
}

std::string CEventTable::DeleteUpToStatement(const EventDay& last) {
    return "DELETE FROM T_Event WHERE e_date<=#" + last.Text("23:59:59") + "# ";
}

std::string CEventTable::DeleteAllStatement() {
    return "DELETE * FROM T_Event";
}

bool CEventTable::Page(const EventDay& from, const EventDay& to, std::optional<int> level,
                       int lowestId, int highestId, int limit, std::vector<EventRow>* rows) {
    // Both bounds on the primary key let the database walk it, newest
    // first, and stop after the page.
    return Rows(kJoined + Window(from, to) + LevelCondition(level) + IdRange(lowestId, highestId) +
                    " order by e_id desc limit " + std::to_string(limit),
                rows);
}

bool CEventTable::After(int afterId, std::optional<int> level, int limit,
                        std::vector<EventRow>* rows) {
    return Rows(kJoined + ("e_id>" + std::to_string(afterId)) + LevelCondition(level) +
                    " order by e_id limit " + std::to_string(limit),
                rows);
}

bool CEventTable::Rows(const std::string& sql, std::vector<EventRow>* rows) {
    return ReadRows(m_db, sql, rows, [&] {
        EventRow row;
        row.id = m_db.GetIntValue("e_id");
        row.eventId = m_db.GetIntValue("et_id");
        row.ip = m_db.GetStringValue("e_ip");
        row.date = m_db.GetStringValue("e_date");
        row.memo = m_db.GetStringValue("e_memo");
        row.level = m_db.GetIntValue("et_level");
        row.name = m_db.GetStringValue("et_desc");
        return row;
    });
}

bool CEventTable::ReadId(const std::string& sql, const char* column, int* id, bool* failed) {
    if (m_db.Open(sql.c_str()) == 0 || m_db.MoveFirst() == 0) {
        *failed = true;
        return false;
    }
    if (m_db.IsEof()) {
        return false;
    }
    *id = m_db.GetIntValue(column);
    return true;
}

bool CEventTable::TableEnd(End end, int* id, bool* failed) {
    return ReadId("select " + std::string(Extreme(end)) + "(e_id) as id from T_Event", "id", id,
                  failed);
}

bool CEventTable::WindowEnd(const EventDay& from, const EventDay& to, End end, int* id,
                            bool* failed) {
    return ReadId("select " + std::string(Extreme(end)) + "(e_id) as id from T_Event where " +
                      Window(from, to),
                  "id", id, failed);
}

bool CEventTable::WindowEndByDate(const EventDay& from, const EventDay& to, End end, int* id,
                                  bool* failed) {
    const char* order = end == End::kLowest ? " order by e_date, e_id limit 1"
                                            : " order by e_date desc, e_id desc limit 1";
    return ReadId("select e_id from T_Event where " + Window(from, to) + order, "e_id", id, failed);
}

bool CEventTable::WindowEndBetween(const EventDay& from, const EventDay& to, End end, int lowestId,
                                   int highestId, int* id, bool* failed) {
    const char* order =
        end == End::kLowest ? " order by e_id limit 1" : " order by e_id desc limit 1";
    return ReadId(
        "select e_id from T_Event where " + Window(from, to) + IdRange(lowestId, highestId) + order,
        "e_id", id, failed);
}

bool CEventTable::Marks(const SYSTEMTIME& from, const SYSTEMTIME& to,
                        const std::vector<UINT>& eventIds, std::vector<EventMark>* marks) {
    std::string ids;
    for (UINT id : eventIds) {
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    const std::string sql = "select e_date,et_id from T_Event where e_date>=#" +
                            FormatSqlDate(from) + "# and e_date<=#" + FormatSqlDate(to) +
                            "# and et_id in (" + ids + ") order by e_date";
    return ReadRows(m_db, sql, marks, [&] {
        return EventMark{m_db.GetDateTimeValue("e_date"), m_db.GetIntValue("et_id")};
    });
}
