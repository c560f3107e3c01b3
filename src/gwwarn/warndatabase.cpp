// The warning engine's database worker.
#include "gwwarn/warndatabase.h"

#include <chrono>

#include "eventdb/eventtable.h"
#include "gwwarn/fallbackcatalogue.h"
#include "gwwarn/gwwarnlog.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovdb/dbsettings.h"

CWarnDatabase::CWarnDatabase(const Options& options, std::function<void()> catalogueRead)
    : m_options(options), m_catalogueRead(std::move(catalogueRead)) {}

CWarnDatabase::~CWarnDatabase() {
    Stop();
}

int CWarnDatabase::Start() {
    if (!CreateThread(0)) {
        WatchLine(kGwWarnModule, kWatchWarning, "CWarnDatabase instence init fail!");
        return 0;
    }
    return 1;
}

bool CWarnDatabase::WaitFirstTry(int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                       [&] { return m_firstTried || m_stopping; });
    return m_reads > 0;
}

std::uint64_t CWarnDatabase::Catalogue(CWarnCatalogue* out) const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_reads > 0) {
        *out = m_catalogue;
    }
    return m_reads;
}

bool CWarnDatabase::Reload(int waitMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_reload = true;
    // A read under way may have begun before what is to be read was
    // written: the one that answers is the next to begin.
    const std::uint64_t wanted = m_begun + 1, reads = m_reads;
    m_changed.notify_all();
    if (waitMs <= 0 || !m_connected) {
        return false;
    }
    m_changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                       [&] { return m_tries >= wanted || m_stopping; });
    return m_tries >= wanted && m_reads > reads;
}

void CWarnDatabase::SetRowLimit(unsigned rows) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_rowLimit = rows;
}

void CWarnDatabase::Record(std::string statement) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_statements.size() >= m_options.mostRows) {
            m_statements.pop_front();
            if (m_dropped++ == 0) {
                WatchLine(kGwWarnModule, kWatchError,
                          "more than %zu event rows wait for the database: the oldest are "
                          "dropped",
                          m_options.mostRows);
            }
        }
        m_statements.push_back(std::move(statement));
    }
    m_changed.notify_all();
}

void CWarnDatabase::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    ShutdownThread();
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_statements.empty()) {
        WatchLine(kGwWarnModule, kWatchError,
                  "%zu event rows not written: the database could not be reached",
                  m_statements.size());
        m_statements.clear();
    }
}

std::size_t CWarnDatabase::Pending() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_statements.size() + m_writing;
}

bool CWarnDatabase::Connected() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_connected;
}

bool CWarnDatabase::Connect() {
    const CDbSettings settings = CDbSettings::Read(SettingsFilePath());
    if (settings.Connect(m_db) != 0) {
        return true;
    }
    const std::string target = settings.backend == CDbSettings::Backend::kSqlite
                                   ? settings.ConnectionString(ProgramDirectory())
                                   : settings.ServerAddress();
    if (m_failures == 0) {
        WatchLine(kGwWarnModule, kWatchWarning,
                  "m_pOvDB->Connect(%s)------------------------>fail!", target.c_str());
        WatchLine(kGwWarnModule, kWatchWarning, "m_pMsgEngine->ConnectDB(%s)------------->fail!",
                  target.c_str());
        WatchLine(kGwWarnModule, kWatchError,
                  "no event database: events are detected, warned and counted down, and their "
                  "rows are written once it can be reached (tried every %d s)",
                  (m_options.retryMs + 999) / 1000);
    }
    return false;
}

void CWarnDatabase::ReadCatalogue() {
    CWarnCatalogue read;
    const bool ok = ReadWarnCatalogue(m_db, read);
    if (ok) {
        KeepCatalogueCopy(read);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (ok) {
            m_catalogue = std::move(read);
            ++m_reads;
        }
        ++m_tries;
        m_firstTried = true;
    }
    m_changed.notify_all();
    if (ok && m_catalogueRead) {
        m_catalogueRead();
    }
}

bool CWarnDatabase::Write(const std::string& statement) {
    if (m_db.ExecuteSQL(statement.c_str())) {
        WatchLine(kGwWarnModule, kWatchProgress, "m_pOvDB->ExecuteSQL(%s)---------------->Success!",
                  statement.c_str());
        return true;
    }
    WatchLine(kGwWarnModule, kWatchWarning, "m_pOvDB->ExecuteSQL(%s)---------------->fail!",
              statement.c_str());
    return false;
}

int CWarnDatabase::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_connected) {
        if (m_stopping) {
            return 0;
        }
        lock.unlock();
        const bool connected = Connect();
        lock.lock();
        if (!connected) {
            ++m_failures;
            m_firstTried = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::milliseconds(m_options.retryMs),
                               [&] { return m_stopping; });
            return m_stopping ? 0 : 1;
        }
        if (m_failures > 0) {
            WatchLine(kGwWarnModule, kWatchError,
                      "the event database is there after %d failed tries: %zu event rows are "
                      "written now",
                      m_failures, m_statements.size());
        }
        m_connected = true;
        m_reload = true;
    }
    if (m_reload && !m_stopping) {
        const bool first = m_reads == 0 && !m_firstTried;
        m_reload = false;
        ++m_begun;
        lock.unlock();
        if (first && m_options.loadPauseMs > 0 && Sleep(m_options.loadPauseMs) == 0) {
            return 0;
        }
        ReadCatalogue();
        return 1;
    }
    m_changed.wait(lock, [&] { return m_stopping || m_reload || !m_statements.empty(); });
    // A stop writes what waits, in one pass: no further pass comes.
    do {
        if (m_statements.empty()) {
            break;
        }
        const std::string statement = m_statements.front();
        const unsigned limit = m_rowLimit;
        m_writing = 1;
        lock.unlock();
        const bool written = Write(statement);
        if (written && limit > 0) {
            // A prune that fails is made good by the next one.
            Write(CEventTable::PruneStatement(limit));
        }
        lock.lock();
        m_writing = 0;
        if (written || ++m_rowTries >= m_options.mostTries || m_stopping) {
            if (!written) {
                WatchLine(kGwWarnModule, kWatchError, "an event row is given up after %d tries",
                          m_rowTries);
            }
            m_rowTries = 0;
            // Record may have dropped the oldest meanwhile: only this one goes.
            if (!m_statements.empty() && m_statements.front() == statement) {
                m_statements.pop_front();
            }
        } else {
            // Held by another program: tried again after the pause.
            m_changed.wait_for(lock, std::chrono::milliseconds(m_options.retryMs),
                               [&] { return m_stopping; });
            break;
        }
    } while (m_stopping);
    return m_stopping ? 0 : 1;
}
