// The planned tasks' statements.
#include "eventdb/scheduletable.h"

#include <cstdio>

#include "eventdb/dbtransaction.h"
#include "eventdb/foreachrow.h"
#include "eventdb/sqltext.h"

namespace {

std::string DateLiteral(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "#%d-%d-%d %d:%d:%d#", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

}  // namespace

const char* CScheduleTable::ListStatement() {
    return "select * from T_Schedule order by s_id";
}

bool CScheduleTable::List(std::vector<ScheduleRow>* rows) {
    return ReadRows(m_db, ListStatement(), rows, [&] {
        ScheduleRow row;
        row.id = m_db.GetIntValue("s_id");
        row.begin = m_db.GetDateTimeValue("s_begin");
        row.week = m_db.GetStringValue("s_week");
        row.state = m_db.GetIntValue("s_state");
        row.sleep = m_db.GetIntValue("s_sleep");
        row.wait = m_db.GetIntValue("s_wait");
        row.type = m_db.GetIntValue("s_type");
        return row;
    });
}

bool CScheduleTable::Add(ScheduleRow* row) {
    CDbTransaction transaction(m_db);
    if (!transaction.Began() || m_db.Open("select max(s_id) as top from T_Schedule") == 0 ||
        m_db.MoveFirst() == 0) {
        return false;
    }
    const int id = (m_db.IsEof() ? 0 : m_db.GetIntValue("top")) + 1;
    const std::string sql =
        "INSERT INTO T_Schedule (s_id, s_begin, s_week, s_state, s_sleep, s_wait, s_type) "
        "VALUES (" +
        std::to_string(id) + ", " + DateLiteral(row->begin) + ", " + SqlText(row->week) + ", " +
        std::to_string(row->state) + ", " + std::to_string(row->sleep) + ", " +
        std::to_string(row->wait) + ", " + std::to_string(row->type) + ")";
    if (m_db.ExecuteSQL(sql.c_str()) == 0 || !transaction.Commit()) {
        return false;
    }
    row->id = id;
    return true;
}

bool CScheduleTable::Change(const ScheduleRow& row) {
    const std::string sql =
        "update T_Schedule set s_begin=" + DateLiteral(row.begin) +
        ", s_week=" + SqlText(row.week) + ", s_state=" + std::to_string(row.state) +
        ", s_sleep=" + std::to_string(row.sleep) + ", s_wait=" + std::to_string(row.wait) +
        ", s_type=" + std::to_string(row.type) + " where s_id=" + std::to_string(row.id);
    return m_db.ExecuteSQL(sql.c_str()) != 0;
}

bool CScheduleTable::Remove(int id) {
    const std::string sql = "delete from T_Schedule where s_id=" + std::to_string(id);
    return m_db.ExecuteSQL(sql.c_str()) != 0;
}

std::string CScheduleTable::MoveBeginStatement(int id, const SYSTEMTIME& begin) {
    return "update T_Schedule set s_begin=" + DateLiteral(begin) +
           " where s_id=" + std::to_string(id);
}

bool CScheduleTable::MoveBegin(int id, const SYSTEMTIME& begin) {
    return m_db.ExecuteSQL(MoveBeginStatement(id, begin).c_str()) != 0;
}
