// COvThread: the public face of the worker thread; all of the work is done
// by its controller, CThreadProcess.
#include "ovthread/ovthread.h"

#include <new>

#include "ovapi/watch.h"
#include "ovthread/threadprocess.h"

COvThread::COvThread() : m_pThreadProcess(new (std::nothrow) CThreadProcess(this)) {
    if (m_pThreadProcess == nullptr) {
        WatchLine(kOvThreadModule, kWatchError, "CThreadProcess instence construct fail!\n");
    }
}

COvThread::~COvThread() {
    if (m_pThreadProcess == nullptr) {
        return;
    }
    // Every object ends here, most of them cleanly: progress, not an error.
    WatchLine(kOvThreadModule, kWatchProgress, "Try Stop Thread:0x%X ...\n",
              static_cast<unsigned>(m_pThreadProcess->ThreadId()));
    if (m_pThreadProcess->IsWorkerThread()) {
        WatchLine(kOvThreadModule, kWatchError, "*** ERROR  *** Release Thread By MySelf ****\n");
        CThreadProcess::ErrorBlock(__FILE__, __LINE__, "FALSE");
        // The thread cannot wait for itself. This object is gone once the
        // destructor returns, so the worker makes no further call into it
        // and releases the controller itself when it ends.
        m_pThreadProcess->Orphan();
        return;
    }
    m_pThreadProcess->Stop();
    delete m_pThreadProcess;
}

int COvThread::CreateThread(int startSuspended) {
    if (m_pThreadProcess == nullptr) {
        WatchLine(kOvThreadModule, kWatchWarning, "*** Thread Create Failed \n");
        return 0;
    }
    return m_pThreadProcess->Create(startSuspended);
}

int COvThread::ShutdownThread() {
    if (m_pThreadProcess == nullptr) {
        WatchLine(kOvThreadModule, kWatchWarning, "Work Thread not start ......\n");
        return 0;
    }
    WatchLine(kOvThreadModule, kWatchProgress, "Try Stop Thread:0x%X ...\n",
              static_cast<unsigned>(m_pThreadProcess->ThreadId()));
    if (m_pThreadProcess->IsWorkerThread()) {
        WatchLine(kOvThreadModule, kWatchError, "*** ERROR  *** Termianl Thread By MySelf ****\n");
        CThreadProcess::ErrorBlock(__FILE__, __LINE__, "FALSE");
        return 0;
    }
    return m_pThreadProcess->Stop();
}

void COvThread::SetStopBoundMs(int ms) {
    CThreadProcess::SetStopBound(std::chrono::milliseconds(ms > 0 ? ms : kDefaultStopBoundMs));
}

int COvThread::StopBoundMs() {
    return static_cast<int>(CThreadProcess::StopBound().count());
}

int COvThread::IsThreadAbandoned() {
    return m_pThreadProcess != nullptr && m_pThreadProcess->Abandoned() ? 1 : 0;
}

int COvThread::Sleep(int ms) {
    return m_pThreadProcess == nullptr ? 0 : m_pThreadProcess->Sleep(ms);
}

int COvThread::SuspendThread() {
    return m_pThreadProcess == nullptr ? 0 : m_pThreadProcess->Suspend();
}

int COvThread::ResumeThread() {
    return m_pThreadProcess == nullptr ? 0 : m_pThreadProcess->Resume();
}

unsigned COvThread::GetThreadID() {
    return m_pThreadProcess == nullptr ? 0 : m_pThreadProcess->ThreadId();
}

int COvThread::GetThreadPriority() {
    return m_pThreadProcess == nullptr ? -1 : m_pThreadProcess->GetPriority();
}

int COvThread::SetThreadPriority(int priority) {
    return m_pThreadProcess == nullptr ? 0 : m_pThreadProcess->SetPriority(priority);
}

void COvThread::ThreadExit() {
    WatchLine(kOvThreadModule, kWatchProgress, "Thread 0x%X Exit ...\n", GetThreadID());
}

int COvThread::Run() {
    Sleep(5000);
    return 0;
}

void COvThread::ThreadEntry() {
    WatchLine(kOvThreadModule, kWatchProgress, "Thread 0x%X Entry....\n", GetThreadID());
}
