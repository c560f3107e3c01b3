// CThreadProcess: the thread controller behind one COvThread, private to
// OvThread. It owns the pthread, the stop event (a manual-reset flag that
// exists from creation until the worker's loop has ended), the gate that
// stands in for suspension, and the worker's kernel thread id.
//
// Everything the worker and the controlling thread both touch sits behind a
// lock or is atomic. Each thread started gets its own CWorker block, shared
// by the controller and that worker, so a worker that had to be given up on
// (detached when it did not end within the stop's bound) never sees the
// state of a later thread of the same object.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "contracts/wintypes.h"

class COvThread;

// The module name of the library's watch-log lines.
inline constexpr const char* kOvThreadModule = "OvThread.dll";

class CThreadProcess {
public:
    explicit CThreadProcess(COvThread* owner);
    // Releasing: stops a thread still held, closes a remaining stop event and
    // clears the owner.
    virtual ~CThreadProcess();
    CThreadProcess(const CThreadProcess&) = delete;
    CThreadProcess& operator=(const CThreadProcess&) = delete;

    // Creation; 1 on success, 0 (logged) when a thread is held or it fails.
    int Create(int startSuspended);
    // The stop sequence: 1 if a running thread was stopped (or given up on),
    // else 0.
    int Stop();
    // How long the stop sequence waits for the worker (every controller's).
    static void SetStopBound(std::chrono::milliseconds bound);
    static std::chrono::milliseconds StopBound();
    // Whether the last stop gave the thread up: it still runs, detached.
    bool Abandoned();
    // Waits on the stop event: 1 if ms passed (negative: no limit), 0 when a
    // stop was requested or the event does not exist.
    int Sleep(int ms);
    // Close / open the gate after a 5 ms pause; 0 when no live thread.
    int Suspend();
    int Resume();
    // Relative priority: 0 normal, positive more CPU, negative less.
    int GetPriority();
    int SetPriority(int priority);

    DWORD ThreadId() const { return m_dwThreadID.load(); }
    // Whether the calling thread is the worker whose handle is held.
    bool IsWorkerThread();
    // The owner is being destroyed on its own worker: the worker makes no
    // further call into it and releases this controller when it ends.
    void Orphan();

    // The error block of a check that always reports.
    static void ErrorBlock(const char* file, int line, const char* expression);

protected:
    // The thread body; returns the thread's exit value.
    virtual void* ThreadBody();

private:
    struct CWorker;
    class CFinishMark;
    // The block of the worker running on this thread, if any.
    static thread_local CWorker* s_pSelf;

    static void* StartRoutine(void* controller);
    // Waits up to bound for the thread of w to finish its body, then joins
    // it or, when it does not end, gives it up (detached, logged; "TIME OUT"
    // too when the bound was the stop sequence's).
    void EndThread(const std::shared_ptr<CWorker>& w, pthread_t handle,
                   std::chrono::milliseconds bound, bool stopping);
    // Whether the worker must make no further call into its owner.
    static bool MustLeave(CWorker& w);
    // End of the loop: closes the stop event unless the thread was given up.
    void CloseStopEvent(CWorker& w);
    // The owner was destroyed on this worker: release the controller here.
    void ReleaseAsWorker();
    // Opens or closes the gate of the held thread. Returns 0 when there is
    // no thread or it has finished.
    int SetGate(bool open);

    std::atomic<DWORD> m_dwThreadID{0};
    pthread_t m_hThread{};                  // valid while m_pThread is set
    std::shared_ptr<CWorker> m_pThread;     // the thread whose handle is held
    std::shared_ptr<CWorker> m_pStopEvent;  // null before creation and once closed
    COvThread* m_pOwner;
    int m_nPriority = 0;        // last priority set, for a finished thread
    bool m_bAbandoned = false;  // the last stop gave the thread up
    std::mutex m_lock;          // guards every field above but the id
    std::mutex m_control;       // serialises Create and Stop
};
