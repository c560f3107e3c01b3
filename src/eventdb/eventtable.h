// CEventTable: T_Event, one row per event that happened. The warning engine
// writes the rows (its database thread runs the statements it queued, so
// they are handed out as text); the event log viewer, ampwardenctl and the
// demo list them joined with their type's level and name; the history chart
// marks the crisis events; the viewer's delete dialog removes days of them.
//
// A window of days (EventDay) holds the events from 0:00:00 of its first day
// to 23:59:59 of its last, compared strictly when listing and inclusively
// when deleting. Every reader returns false when its query failed (the
// outputs are then as they were, or *failed is set).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "eventdb/eventday.h"

class COvDB;

// One event with its type's level and name.
struct AW_EXPORT EventRow {
    int id = 0;        // e_id, growing with every insert
    int eventId = 0;   // et_id
    std::string ip;    // e_ip: the link the event was seen over
    std::string date;  // e_date, as stored
    std::string memo;  // e_memo, translated when it was written
    int level = 0;     // et_level
    std::string name;  // et_desc, untranslated
};

// An event the history chart marks.
struct AW_EXPORT EventMark {
    SYSTEMTIME date{};  // e_date
    int eventId = 0;    // et_id
};

class AW_EXPORT CEventTable {
public:
    enum class End { kLowest, kHighest };

    explicit CEventTable(COvDB& db) : m_db(db) {}

    // The row of one begun event, with its time as "YYYY-MM-DD HH:MM:SS".
    static std::string InsertStatement(int eventId, const std::string& link, const SYSTEMTIME& time,
                                       const std::string& desc);
    // Deletes every row but the newest limit (by e_id), in a form that both
    // backends take (a derived table, as MariaDB refuses a LIMIT inside IN
    // and a subquery on the table a DELETE changes).
    static std::string PruneStatement(UINT limit);
    // The events of the days from to to; those up to the end of day last;
    // all of them.
    static std::string DeleteDaysStatement(const EventDay& from, const EventDay& to);
    static std::string DeleteUpToStatement(const EventDay& last);
    static std::string DeleteAllStatement();

    // The events of the window from..to at level (all levels: none) whose
    // e_id lies in lowestId..highestId, newest first, at most limit of them.
    bool Page(const EventDay& from, const EventDay& to, std::optional<int> level, int lowestId,
              int highestId, int limit, std::vector<EventRow>* rows);
    // The events after afterId at level (all levels: none), whatever their
    // day, oldest first, at most limit of them.
    bool After(int afterId, std::optional<int> level, int limit, std::vector<EventRow>* rows);

    // Each id lookup: true with *id when the query gave a row, false when it
    // gave none or failed (then *failed is set). A lowest or highest e_id
    // (TableEnd, WindowEnd) is a row also where there is no event: a NULL,
    // read as 0.
    //
    // The lowest or highest e_id of the table.
    bool TableEnd(End end, int* id, bool* failed);
    // The lowest or highest e_id of the window.
    bool WindowEnd(const EventDay& from, const EventDay& to, End end, int* id, bool* failed);
    // The e_id of the window's first or last event by date (e_id telling
    // events of one time apart), through the date index.
    bool WindowEndByDate(const EventDay& from, const EventDay& to, End end, int* id, bool* failed);
    // The lowest or highest e_id of the window within lowestId..highestId,
    // found along the primary key.
    bool WindowEndBetween(const EventDay& from, const EventDay& to, End end, int lowestId,
                          int highestId, int* id, bool* failed);

    // The events of the ids given recorded from..to (inclusive), in time
    // order.
    bool Marks(const SYSTEMTIME& from, const SYSTEMTIME& to, const std::vector<UINT>& eventIds,
               std::vector<EventMark>* marks);

private:
    bool Rows(const std::string& sql, std::vector<EventRow>* rows);
    bool ReadId(const std::string& sql, const char* column, int* id, bool* failed);

    COvDB& m_db;
};
