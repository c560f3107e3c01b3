// The service's database thread.
#include "awservice/servicedbworker.h"

#include "ovapi/watch.h"

namespace {

const char* const kModule = "AwService.exe";

}  // namespace

CServiceDbWorker::~CServiceDbWorker() {
    Stop();
}

int CServiceDbWorker::Start() {
    if (CreateThread(0) == 0) {
        WatchLine(kModule, kWatchError, "CServiceDbWorker instence init fail!");
        return 0;
    }
    return 1;
}

void CServiceDbWorker::Post(Job job) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping) {
            return;
        }
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

void CServiceDbWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        m_jobs.clear();
    }
    m_changed.notify_all();
    ShutdownThread();
}

std::size_t CServiceDbWorker::Pending() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_jobs.size() + (m_running ? 1 : 0);
}

int CServiceDbWorker::Run() {
    Job job;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping) {
            return 0;
        }
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
    }
    job();
    std::lock_guard<std::mutex> lock(m_lock);
    m_running = false;
    return m_stopping ? 0 : 1;
}
