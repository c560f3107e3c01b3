// CScheduleTable: T_Schedule, the planned UPS self-tests and turn-offs,
// which the Schedules dialog lists and edits and the service's runner reads
// and moves on (an every-N-days task).
//
// A row: the task (s_state: 0 self-test for 10 s, 1 until the battery is
// low, 2 for s_wait minutes, 3 turn off after s_wait minutes, 4 turn off
// after s_wait and back on after s_sleep minutes), its repetition (s_type:
// 0 once, 1 every day, 2 every week on the days whose digits 0 Sunday ...
// 6 Saturday s_week holds, 3 every month, 4 every N days, N the number in
// s_week) and the start (s_begin, local time).
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"

class COvDB;

struct AW_EXPORT ScheduleRow {
    int id = 0;          // s_id, the order of execution
    SYSTEMTIME begin{};  // s_begin
    std::string week;    // s_week
    int state = 0;       // s_state, the task
    int sleep = 0;       // s_sleep, minutes
    int wait = 0;        // s_wait, minutes
    int type = 0;        // s_type, the repetition
};

class AW_EXPORT CScheduleTable {
public:
    explicit CScheduleTable(COvDB& db) : m_db(db) {}

    // The statement of List, for the callers' log lines.
    static const char* ListStatement();
    static std::string MoveBeginStatement(int id, const SYSTEMTIME& begin);

    // The rows in s_id order, the runner's order. false when the query
    // failed (*rows as it was).
    bool List(std::vector<ScheduleRow>* rows);
    // Adds a row after the last (its id is set), in one transaction. false
    // when it was not written.
    bool Add(ScheduleRow* row);
    // Rewrites every column of the row row.id.
    bool Change(const ScheduleRow& row);
    bool Remove(int id);
    // Sets s_begin of the row id.
    bool MoveBegin(int id, const SYSTEMTIME& begin);

private:
    COvDB& m_db;
};
