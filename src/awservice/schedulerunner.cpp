// The schedule runner.
#include "awservice/schedulerunner.h"

#include "awservice/servicedatabase.h"
#include "ovapi/localsystemtime.h"
#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";
constexpr int kPassMs = 1000;

const char* TaskName(int state) {
    switch (state) {
        case 0:
            return "UPS Self-Test for 10 Secs";
        case 1:
            return "UPS Self-Test until the battery is low";
        case 2:
            return "UPS Self-Test for the set minutes";
        case 3:
            return "UPS turn-off after the set minutes";
        case 4:
            return "UPS turn-off and restart after the set minutes";
        default:
            return "unknown task";
    }
}

}  // namespace

CScheduleRunner::CScheduleRunner(CServiceDatabase* db, Clock clock)
    : m_pDb(db), m_clock(clock ? std::move(clock) : Clock([] { return std::time(nullptr); })) {
    m_lastPass = m_clock();
    Load();
}

CScheduleRunner::~CScheduleRunner() {
    ShutdownThread();
}

void CScheduleRunner::SetSender(COvLMsg* sender) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_pSender = sender;
}

std::vector<Schedule> CScheduleRunner::Schedules() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_list;
}

int CScheduleRunner::Load() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return LoadLocked();
}

int CScheduleRunner::LoadLocked() {
    m_list.clear();
    if (m_pDb == nullptr || !m_pDb->IsConnected()) {
        WatchLine(kModule, kWatchDetail, "no database: no planned tasks");
        return 0;
    }
    std::vector<Schedule> rows;
    {
        auto db = m_pDb->Lock();
        if (!CScheduleTable(m_pDb->Db()).List(&rows)) {
            WatchLine(kModule, kWatchError, "m_pOvDB->Open(%s)--------------------------->fail!",
                      CScheduleTable::ListStatement());
            return 0;
        }
    }
    WatchLine(kModule, kWatchError | kWatchInternal, "get plan record count=%d ",
              static_cast<int>(rows.size()));
    int row = 0;
    for (Schedule& s : rows) {
        if (s.state < 0 || s.state > 4) {
            WatchLine(kModule, kWatchWarning,
                      "planned task %d has the unknown kind %d: it sends nothing", s.id, s.state);
        }
        if (s.type < 0 || s.type > 4) {
            WatchLine(kModule, kWatchWarning,
                      "planned task %d has the unknown repetition %d: it never runs", s.id, s.type);
        }
        m_list.push_back(std::move(s));
        WatchLine(kModule, kWatchDetail, "Reading------------>%d\n", row++);
    }
    WatchLine(kModule, kWatchDetail, "\nInit Data------------> %d",
              static_cast<int>(m_list.size()));
    return 1;
}

int CScheduleRunner::Run() {
    CheckPass();
    return Sleep(kPassMs);
}

int CScheduleRunner::CheckPass() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const std::time_t now = m_clock();
    if (now < m_lastPass) {
        WatchLine(kModule, kWatchWarning,
                  "the clock went back %lld s: planned tasks that ran are not run again",
                  static_cast<long long>(m_lastPass - now));
        m_lastPass = now;
        return 0;
    }
    int sent = 0;
    std::size_t i = 0;
    while (i < m_list.size()) {
        const Schedule s = m_list[i++];
        std::optional<std::time_t> due = LatestDue(s, now);
        if (!due || *due <= m_lastPass) {
            continue;
        }
        auto last = m_lastRun.find(s.id);
        if (last != m_lastRun.end() && last->second >= *due) {
            continue;
        }
        m_lastRun[s.id] = *due;
        if (now - *due > 1) {
            WatchLine(kModule, kWatchWarning,
                      "planned task %d was due %lld s ago (the check came late): it runs now", s.id,
                      static_cast<long long>(now - *due));
        }
        sent += RunTask(s) ? 1 : 0;
        if (s.type == 4 && MoveBegin(s, NextEveryNDaysBegin(s, now))) {
            // The pass goes on with the reloaded list, after this task.
            LoadLocked();
            i = 0;
            while (i < m_list.size() && m_list[i].id <= s.id) {
                ++i;
            }
        }
    }
    m_lastPass = now;
    return sent;
}

bool CScheduleRunner::RunTask(const Schedule& s) {
    ScheduleCommand command;
    ScheduleCommandResult result = ScheduleCommandFor(s, command);
    if (result == ScheduleCommandResult::kNone) {
        WatchLine(kModule, kWatchDetail, "planned task %d: unknown kind %d, nothing sent", s.id,
                  s.state);
        return false;
    }
    if (result == ScheduleCommandResult::kTooLong) {
        WatchLine(kModule, kWatchWarning,
                  "planned task %d refused: %d and %d minutes do not fit the command's 16-bit "
                  "seconds (at most 1092 minutes)",
                  s.id, s.wait, s.sleep);
        return false;
    }
    WatchLine(kModule, kWatchDetail, "planned task %d: %s", s.id, TaskName(s.state));
    if (m_pSender == nullptr) {
        return false;
    }
    COvfData item;
    item.m_nID = command.item;
    item.Set_Buffer(reinterpret_cast<const BYTE*>(command.words), sizeof command.words);
    COvfDataGroup group;
    group.Add(item);
    return m_pSender->SendMsg(group, 0) != 0;
}

bool CScheduleRunner::MoveBegin(const Schedule& s, std::time_t begin) {
    if (m_pDb == nullptr || !m_pDb->IsConnected()) {
        return false;
    }
    const SYSTEMTIME when = LocalSystemTime(begin);
    auto db = m_pDb->Lock();
    const bool ok = CScheduleTable(m_pDb->Db()).MoveBegin(s.id, when);
    const std::string sql = CScheduleTable::MoveBeginStatement(s.id, when);
    if (ok) {
        WatchLine(kModule, kWatchError, "m_pOvDB->Open(%s)--------------------------->Succes!",
                  sql.c_str());
    } else {
        WatchLine(kModule, kWatchError, "m_pOvDB->Open(%s)--------------------------->fail!",
                  sql.c_str());
    }
    return ok;
}
