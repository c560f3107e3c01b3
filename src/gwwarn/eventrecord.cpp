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

SYSTEMTIME LocalTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(local.tm_year + 1900);
    t.wMonth = static_cast<WORD>(local.tm_mon + 1);
    t.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    t.wDay = static_cast<WORD>(local.tm_mday);
    t.wHour = static_cast<WORD>(local.tm_hour);
    t.wMinute = static_cast<WORD>(local.tm_min);
    t.wSecond = static_cast<WORD>(local.tm_sec);
    return t;
}
