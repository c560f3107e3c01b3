// The event insert statement.
#include "gwwarn/eventrecord.h"

#include <cstdio>
#include <ctime>

#include "ovdb/ovdb.h"

std::string EventInsertStatement(int eventId, const std::string& link, const SYSTEMTIME& t,
                                 const std::string& desc) {
    char date[64];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return "insert into t_event(et_id,e_ip,e_date,e_memo) values(" + std::to_string(eventId) +
           ",'" + COvDB::EscapeText(link, '\'') + "','" + date + "',\"" +
           COvDB::EscapeText(desc, '"') + "\")";
}

std::string EventPruneStatement(UINT limit) {
    return "DELETE FROM T_Event WHERE e_id < (SELECT MIN(e_id) FROM (SELECT e_id FROM T_Event "
           "ORDER BY e_id DESC LIMIT " +
           std::to_string(limit) + ") AS kept)";
}
