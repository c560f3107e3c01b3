// CWarnDatabase: the warning engine's database work, on a thread of its own:
// connecting (again, every retry period, while the database cannot be
// reached: missing, corrupt, held by another program, a server not up yet),
// reading the event catalogue (at the start, on each reconnection and when
// asked, item 258) and keeping a copy of it for a start without a database
// (fallbackcatalogue.h), and writing the begun events into "t_event" in the
// order they began. Nothing of this waits on the engine's thread: the embedded
// database is shared with other programs and synchronised to the disk on
// every insert, and a busy one makes each statement wait up to 10 s, longer
// than a countdown may be kept waiting.
//
// Event rows that come while the database cannot be reached wait for it
// (the newest mostRows of them; older ones are dropped, logged), and a row
// whose insert fails (a database held by another program) is tried again
// after the retry period, up to mostTries times; a stop writes what waits
// when it can, within the worker's 10 s stop. After each row written, the
// oldest rows beyond the row limit (RECORD affairmax) are deleted.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "contracts/export.h"
#include "gwwarn/warncatalogue.h"
#include "ovdb/ovdb.h"
#include "ovthread/ovthread.h"

class AW_EXPORT CWarnDatabase : public COvThread {
public:
    struct Options {
        int retryMs = 5000;           // between two tries to connect
        int loadPauseMs = 0;          // before the first catalogue is read
        std::size_t mostRows = 1000;  // rows kept while the database is away
        int mostTries = 12;           // inserts of one row before it is given up
    };

    // catalogueRead: called on the worker, with nothing of this held, after
    // each catalogue read (see Catalogue).
    CWarnDatabase(const Options& options, std::function<void()> catalogueRead);
    // Stops as Stop does.
    ~CWarnDatabase() override;

    // Starts the thread: 1, or 0 (logged).
    int Start();
    // Waits up to ms for the first try to connect and read the catalogue to
    // end; true when it read one.
    bool WaitFirstTry(int ms);
    // The catalogue last read into *out; the number of reads so far (0:
    // none, *out left as it is).
    std::uint64_t Catalogue(CWarnCatalogue* out) const;
    // Reads the catalogue again. With a wait (ms > 0) and a connected
    // database, returns once that read has been tried, or after ms: true
    // when it read a catalogue.
    bool Reload(int waitMs = 0);
    // Queues one insert statement.
    void Record(std::string statement);
    // The most rows "t_event" keeps; 0: no limit.
    void SetRowLimit(unsigned rows);
    // Writes what waits when connected, then ends the thread.
    void Stop();
    // Statements queued or being written.
    std::size_t Pending() const;
    bool Connected() const;

protected:
    int Run() override;

private:
    bool Connect();
    void ReadCatalogue();
    // true when written.
    bool Write(const std::string& statement);

    Options m_options;
    std::function<void()> m_catalogueRead;
    COvDB m_db;  // the worker's alone
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::string> m_statements;
    std::size_t m_writing = 0;
    std::size_t m_dropped = 0;
    bool m_connected = false;
    bool m_reload = true;
    bool m_firstTried = false;
    bool m_stopping = false;
    int m_failures = 0;
    int m_rowTries = 0;  // failed inserts of the row at the front
    unsigned m_rowLimit = 0;
    CWarnCatalogue m_catalogue;
    std::uint64_t m_reads = 0;
    std::uint64_t m_begun = 0;  // reads begun
    std::uint64_t m_tries = 0;  // reads tried to their end, read or not
};
