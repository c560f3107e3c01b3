// CEventRecorder: writes the begun events into "t_event" on a thread of its
// own, in the order they began. The embedded database is shared with other
// programs and synchronised to the disk on every insert, which can take
// longer than the service may wait for item 259 (its countdown starts on
// it); so the engine hands the statement over and announces the event at
// once, and the row follows a moment later. Nothing queued is dropped: a
// stop first writes what waits (bounded by the worker's 10 s stop).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "contracts/export.h"
#include "ovdb/ovdb.h"
#include "ovthread/ovthread.h"

class AW_EXPORT CEventRecorder : public COvThread {
public:
    CEventRecorder() = default;
    // Stops as Stop does.
    ~CEventRecorder() override;

    // Connects its own database object as the installation's settings say
    // and starts the thread. 1 on success, 0 (logged) when either fails.
    int Start();
    // Queues one insert statement.
    void Record(std::string statement);
    // Writes what waits, then ends the thread.
    void Stop();
    // Statements queued or being written.
    std::size_t Pending() const;

protected:
    int Run() override;

private:
    COvDB m_db;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::string> m_statements;
    std::size_t m_writing = 0;
    bool m_stopping = false;
};
