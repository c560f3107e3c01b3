// Writing the event rows.
#include "gwwarn/eventrecorder.h"

#include "gwwarn/gwwarnlog.h"
#include "ovdb/dbsettings.h"

CEventRecorder::~CEventRecorder() {
    Stop();
}

int CEventRecorder::Start() {
    if (!ConnectConfigured(m_db)) {
        GwWarnLog(kWatchWarning, "event recorder: the database cannot be connected");
        return 0;
    }
    if (!CreateThread(0)) {
        GwWarnLog(kWatchWarning, "CEventRecorder instence init fail!");
        return 0;
    }
    return 1;
}

void CEventRecorder::Record(std::string statement) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_statements.push_back(std::move(statement));
    }
    m_changed.notify_all();
}

void CEventRecorder::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    ShutdownThread();
}

std::size_t CEventRecorder::Pending() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_statements.size() + m_writing;
}

int CEventRecorder::Run() {
    std::string statement;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_stopping || !m_statements.empty(); });
        if (m_statements.empty()) {
            return 0;
        }
        statement = std::move(m_statements.front());
        m_statements.pop_front();
        m_writing = 1;
    }
    if (m_db.ExecuteSQL(statement.c_str())) {
        GwWarnLog(kWatchProgress, "m_pOvDB->ExecuteSQL(%s)---------------->Success!",
                  statement.c_str());
    } else {
        GwWarnLog(kWatchWarning, "m_pOvDB->ExecuteSQL(%s)---------------->fail!",
                  statement.c_str());
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_writing = 0;
    return 1;
}
