// The statements of "t_event" that the engine writes: the one that records
// one begun event, with its text values escaped for the quote that encloses
// each of them, so that a link address or a translated description holding
// a quote stays one value; and the one that keeps the table to RECORD
// "affairmax" rows.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// "insert into t_event(et_id,e_ip,e_date,e_memo) values(%d,'%s','%s',\"%s\")"
// with the event id, the link description, the time as
// "%04d-%02d-%02d %02d:%02d:%02d" and the description.
AW_EXPORT std::string EventInsertStatement(int eventId, const std::string& link,
                                           const SYSTEMTIME& time, const std::string& desc);
// Deletes every row but the newest limit (by e_id), in a form that both the
// embedded database and MariaDB take (a derived table, as MariaDB refuses a
// LIMIT inside IN and a subquery on the table a DELETE changes).
AW_EXPORT std::string EventPruneStatement(UINT limit);
