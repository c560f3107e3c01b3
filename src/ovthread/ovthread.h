// COvThread: the one worker-thread base class of the system. A derived class
// overrides Run; the base calls it in a loop on its own pthread until Run
// returns 0 or a stop is requested, and stops the thread co-operatively with
// a 10 s bound before it cancels it. Diagnostics go to the watch log under
// "OvThread.dll".
//
// Linux has no preemptive suspension of another thread: here "suspended"
// means the worker waits at its gate, before ThreadEntry or before its next
// Run, until it is resumed. A stop request always opens the gate.
#pragma once

#include "contracts/export.h"

class CThreadProcess;

class AW_EXPORT COvThread {
public:
    COvThread();
    virtual ~COvThread();
    COvThread(const COvThread&) = delete;
    COvThread& operator=(const COvThread&) = delete;

    // Starts the worker (held at its gate when startSuspended is nonzero).
    // 1 on success; 0 when a thread is already held or creation fails.
    int CreateThread(int startSuspended);
    // Stops the worker: 1 if a running thread was stopped, 0 when none ran,
    // it had already ended, or the call comes from the worker itself.
    int ShutdownThread();
    // Waits up to ms milliseconds on the stop request: 1 if the whole time
    // passed, 0 at once when a stop was requested or the loop has ended.
    int Sleep(int ms);
    // Closes / opens the worker's gate after a 5 ms pause. 1 on success, 0
    // when no thread exists.
    int SuspendThread();
    int ResumeThread();
    // The kernel thread id of the worker (0 before creation).
    unsigned GetThreadID();
    // The worker's nice-style priority, -1 when no thread exists.
    int GetThreadPriority();
    // 1 when the priority was set, 0 when no thread exists or it fails.
    int SetThreadPriority(int priority);

protected:
    virtual void ThreadExit();
    // Nonzero: call again; 0: end the thread. The default sleeps 5 s, then 0.
    virtual int Run();
    virtual void ThreadEntry();

private:
    CThreadProcess* m_pThreadProcess;
    friend class CThreadProcess;
};
