// COvThread: the one worker-thread base class of the system. A derived class
// overrides Run; the base calls it in a loop on its own pthread until Run
// returns 0 or a stop is requested, and stops the thread co-operatively with
// a 10 s bound before it gives it up. Diagnostics go to the watch log under
// "OvThread.dll".
//
// Linux has no preemptive suspension of another thread: here "suspended"
// means the worker waits at its gate, before ThreadEntry or before its next
// Run, until it is resumed. A stop request always opens the gate.
//
// A worker that ignores the stop request for 10 s is given up on: logged
// ("TIME OUT"), detached and never waited for again; it makes no further call
// into its object once its current Run returns, and its ThreadExit is not
// run. It is never cancelled: a worker stuck that long is inside a library
// call, where a cancellation would unwind through code that cannot let it
// pass (a destructor, C code) or leave the library's locks held. What that
// last Run still uses must outlive it: an owner that may give a worker up
// asks IsThreadAbandoned after the stop and then keeps the object (or
// ends the blocking call itself before the stop, as a sender shuts its
// socket).
//
// The base destructor runs after a derived class's members are gone, so a
// class whose Run uses its own members calls ShutdownThread in its own
// destructor.
//
// Priorities are Windows-style and relative to the process: 0 is normal,
// positive values give the worker more CPU, negative values less (-1 below
// normal). A priority p is realised as the worker's nice value, the main
// thread's nice minus p, within -20..19; raising a priority above the
// process's needs CAP_SYS_NICE or RLIMIT_NICE.
#pragma once

#include "contracts/export.h"

class CThreadProcess;

class AW_EXPORT COvThread {
public:
    COvThread();
    // Stops the worker as ShutdownThread does. Destroyed on its own worker
    // (from inside Run), it cannot wait for itself: it logs the refusal, and
    // the worker ends after the current call without calling into the
    // destroyed object again.
    virtual ~COvThread();
    COvThread(const COvThread&) = delete;
    COvThread& operator=(const COvThread&) = delete;

    // Starts the worker (held at its gate when startSuspended is nonzero).
    // 1 on success; 0 when a thread is already held or creation fails.
    int CreateThread(int startSuspended);
    // Stops the worker: 1 if a running thread was stopped (also when it had
    // to be given up on after 10 s), 0 when none ran, it had already ended,
    // or the call comes from the worker itself (refused, the loop goes on).
    int ShutdownThread();
    // 1 when the last stop gave the worker up: it still runs, detached,
    // inside its last Run. 0 otherwise (also before any stop).
    int IsThreadAbandoned();
    // Waits up to ms milliseconds (negative: without limit) on the stop
    // request: 1 if the whole time passed, 0 at once when a stop was
    // requested, the loop has ended or no thread was ever created.
    int Sleep(int ms);
    // Closes / opens the worker's gate after a 5 ms pause. 1 on success, 0
    // when no thread exists or it has ended.
    int SuspendThread();
    int ResumeThread();
    // How long ShutdownThread waits for a worker before it gives it up, for
    // every worker of the process: kDefaultStopBoundMs unless a test that
    // waits the bound out sets it shorter (ms; 0 or less: the default).
    static constexpr int kDefaultStopBoundMs = 10000;
    static void SetStopBoundMs(int ms);
    static int StopBoundMs();
    // The kernel thread id of the worker (0 before creation).
    unsigned GetThreadID();
    // The worker's priority (see above), -1 when no thread exists (also the
    // value of below normal). A worker that has ended keeps its last value.
    int GetThreadPriority();
    // 1 when the priority was set, 0 when no thread exists, it has ended, or
    // the system refuses (raising above normal without the privilege).
    int SetThreadPriority(int priority);

protected:
    // Called once on the worker after the last Run (not by a worker that was
    // given up on);
    // the default logs "Thread 0x%X Exit ...".
    virtual void ThreadExit();
    // Nonzero: call again; 0: end the thread. The default sleeps 5 s, then 0.
    virtual int Run();
    // Called once on the worker before the first Run; the default logs
    // "Thread 0x%X Entry....".
    virtual void ThreadEntry();

private:
    CThreadProcess* m_pThreadProcess;
    friend class CThreadProcess;
};
