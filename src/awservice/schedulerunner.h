// CScheduleRunner: the planned UPS self-tests and turn-offs (rows of
// T_Schedule, schedulerules.h), kept in memory and checked about once a
// second on a worker thread of their own; a task that is due sends its
// command item (769 self-test, 770 turn-off) to the UPS module through the
// service's channel member.
//
// A pass runs every task that fell due since the previous pass, once, so
// that a pass that comes late (a loaded machine, a suspend, a clock stepped
// forward) loses no task; a clock stepped backwards runs nothing twice (each
// task remembers the due moment of its last run). A task due before the
// runner started never runs. An every-N-days task moves its s_begin in the
// table to the moment of the run and the table is read again.
//
// The list is guarded by one lock: the runner's thread checks it, the
// service window's thread reloads it (window message 7024).
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "awservice/schedulerules.h"
#include "contracts/export.h"
#include "contracts/ovlmsg.h"
#include "ovthread/ovthread.h"

class CServiceDatabase;

class AW_EXPORT CScheduleRunner : public COvThread {
public:
    using Clock = std::function<std::time_t()>;

    // Loads the table at once (db may be null: an empty list, logged).
    // clock: the current time (default: the system's).
    explicit CScheduleRunner(CServiceDatabase* db, Clock clock = {});
    ~CScheduleRunner() override;

    // The channel member that sends the commands (null: nothing is sent).
    void SetSender(COvLMsg* sender);

    // Rereads the table. 1 on success, 0 when there is no database or the
    // query failed (the list is then empty; logged).
    int Load();
    // One pass at the clock's time. Returns how many commands were sent.
    int CheckPass();

    std::vector<Schedule> Schedules() const;

protected:
    int Run() override;

private:
    int LoadLocked();
    bool RunTask(const Schedule& schedule);
    bool MoveBegin(const Schedule& schedule, std::time_t begin);

    CServiceDatabase* m_pDb;
    Clock m_clock;
    mutable std::recursive_mutex m_lock;
    std::vector<Schedule> m_list;
    std::map<int, std::time_t> m_lastRun;  // s_id -> due moment of its last run
    std::time_t m_lastPass;
    COvLMsg* m_pSender = nullptr;
};
