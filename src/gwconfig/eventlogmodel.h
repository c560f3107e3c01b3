// CEventLogModel: the "History Event Log" dialog without its widgets: the
// date range and the level that filter the recorded events (T_Event), the
// rows listed newest first, the three ways of deleting, and the export of
// the listed events as CSV.
//
// The days are whole: from 0:00:00 of the first to 23:59:59 of the last,
// compared strictly in the list and inclusively when deleting. The rows
// come in pages of kPageRows, newest e_id first, so that a window of a
// million events lists its first page at once. Each query first finds the
// lowest and highest e_id of the window (WindowIds), so that a page is read
// along the primary key between them instead of sorting the whole window;
// the next page starts below the last e_id listed.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "eventdb/eventday.h"
#include "eventdb/eventtable.h"

class COvDB;

struct AW_EXPORT EventLogRow {
    int id = 0;  // e_id
    std::string time;
    std::string level;  // the level's text, translated
    std::string name;   // the event's name, translated
    std::string ip;
    std::string memo;
};

// The text of an event level: 1 warning, 2 severe, any other general.
AW_EXPORT std::string EventLevelText(int level);

class AW_EXPORT CEventLogModel {
public:
    using Clock = std::function<std::time_t()>;

    static constexpr int kAllLevels = 3;  // the level combo's last entry
    static constexpr int kPageRows = 500;
    static constexpr std::time_t kDefaultSpan = 2592000;  // 30 days

    // db may be null (no database: every query fails). clock: now (the
    // system's by default). From is 30 days before now, to is today.
    explicit CEventLogModel(COvDB* db, Clock clock = {});

    EventDay from;
    EventDay to;
    int level = kAllLevels;  // 0-2, or all

    // Lists the first page anew. false with the message when the dates are
    // the wrong way round (the list stays as it was) or when the database
    // cannot be read (the list is empty).
    bool Query(std::string* message);
    // Appends the next page; false when there is none or it cannot be read.
    bool FetchMore();
    bool HasMore() const { return m_more; }
    const std::vector<EventLogRow>& Rows() const { return m_rows; }

    // The lowest and highest e_id of the events of the window: each found
    // the cheaper of two exact ways, told apart by four index lookups:
    // walking the primary key from the table's end to the window's last
    // event by date (few events after the window), or the date index over
    // the window (a small window). false when the window holds no event
    // (or the database cannot be read, *failed set).
    bool WindowIds(int* lowest, int* highest, bool* failed);

    // The events recorded after the event afterId, oldest first, at most
    // kPageRows (*more when there are further ones), at the level of the
    // filter but whatever their day: what a reader following the log has not
    // seen yet. false when the database cannot be read.
    bool Newer(int afterId, std::vector<EventLogRow>* rows, bool* more);
    // The highest e_id of the table, whatever the filter; false when it is
    // empty (or cannot be read, *failed set).
    bool HighestId(int* id, bool* failed);

    // Runs a delete statement (CEventDeleteModel) and, when it succeeds,
    // lists anew. false when the database refused it: the list is as it was.
    bool Delete(const std::string& statement);

    // Writes every event of the current filter, newest first, with a line
    // of column names, to file as CSV. false with the message when the file
    // cannot be written (nothing is left of it) or the database not read.
    bool Export(const std::string& file, int* written, std::string* message);
    // The export's column names (translated) and the fields of one row.
    static std::vector<std::string> ExportHeader();
    static std::vector<std::string> ExportFields(const EventLogRow& row);

private:
    // The level of the filter, or none for all levels.
    static std::optional<int> Level(int level);
    // The highest e_id of the page after the event lastId.
    int PageTop(int lastId) const;
    bool ReadPage(int lastId, std::vector<EventLogRow>* rows, bool* more);
    // Appends the rows read, but the one beyond a page, which says *more.
    static void Append(const std::vector<EventRow>& read, std::vector<EventLogRow>* rows,
                       bool* more);
    std::time_t Now() const;

    COvDB* m_pDb;
    Clock m_clock;
    // The filter of the rows listed, as queried.
    EventDay m_from;
    EventDay m_to;
    int m_level = kAllLevels;
    int m_lowestId = 0;
    int m_highestId = 0;
    std::vector<EventLogRow> m_rows;
    bool m_more = false;
};
