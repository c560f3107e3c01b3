// The thread controller: creation, the worker's loop, the bounded stop, the
// gate that stands in for suspension, and priority as nice values.
#include "ovthread/threadprocess.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <exception>
#include <thread>
#include <utility>

#include "ovapi/watch.h"
#include "ovthread/ovthread.h"

namespace {

// The stop sequence's bound (COvThread::SetStopBoundMs).
std::atomic<std::chrono::milliseconds::rep> g_stopBoundMs{COvThread::kDefaultStopBoundMs};
// For a thread whose loop has already ended: how long it may take to leave
// before it is given up on (detached, never joined).
constexpr auto kLeaveWait = std::chrono::milliseconds(2000);
constexpr auto kGatePause = std::chrono::milliseconds(5);
constexpr int kMostNice = 19;
constexpr int kLeastNice = -20;

// The nice value that stands for "normal": the main thread's, so that a
// worker is normal relative to its process as a Windows-style priority is.
int BaseNice() {
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno != 0 ? 0 : nice;
}

}  // namespace

// One started thread. The controller and the worker share it; the worker
// keeps it alive for as long as it runs.
struct CThreadProcess::CWorker {
    std::mutex mutex;
    std::condition_variable cond;
    pid_t tid = 0;
    bool started = false;    // tid is known
    bool gateOpen = false;   // the worker may pass to ThreadEntry / its next Run
    bool eventOpen = true;   // the stop event exists
    bool stop = false;       // the stop event is signalled
    bool finished = false;   // the thread body has been left
    bool abandoned = false;  // given up on: it must touch nothing but this block
    bool orphaned = false;   // the owner was destroyed on this worker
    CThreadProcess* controller = nullptr;
};

thread_local CThreadProcess::CWorker* CThreadProcess::s_pSelf = nullptr;

// Marks the worker finished when its body is left, also when an exception
// unwinds it, so that the stop sequence knows it may join.
class CThreadProcess::CFinishMark {
public:
    explicit CFinishMark(std::shared_ptr<CWorker> w) : m_w(std::move(w)) { s_pSelf = m_w.get(); }
    ~CFinishMark() {
        s_pSelf = nullptr;
        std::lock_guard<std::mutex> g(m_w->mutex);
        m_w->finished = true;
        m_w->cond.notify_all();
    }
    CFinishMark(const CFinishMark&) = delete;
    CFinishMark& operator=(const CFinishMark&) = delete;

private:
    std::shared_ptr<CWorker> m_w;
};

namespace {

// Runs one call into the owner. A std::exception ends the worker's loop
// instead of the process.
template <typename F>
bool Guarded(F&& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        WatchLine(kOvThreadModule, kWatchError,
                  "*** ERROR  *** Thread 0x%X ended by exception: %s\n",
                  static_cast<unsigned>(gettid()), e.what());
    }
    return false;
}

}  // namespace

CThreadProcess::CThreadProcess(COvThread* owner) : m_pOwner(owner) {}

CThreadProcess::~CThreadProcess() {
    bool held;
    {
        std::lock_guard<std::mutex> g(m_lock);
        held = m_pThread != nullptr;
    }
    if (held) {
        Stop();
    }
    std::shared_ptr<CWorker> event;
    {
        std::lock_guard<std::mutex> g(m_lock);
        event = std::move(m_pStopEvent);
        m_pOwner = nullptr;
    }
    if (event) {
        std::lock_guard<std::mutex> g(event->mutex);
        event->eventOpen = false;
        event->cond.notify_all();
    }
}

void CThreadProcess::ErrorBlock(const char* file, int line, const char* expression) {
    WatchErrorBlock(kOvThreadModule, file, line, expression);
}

int CThreadProcess::Create(int startSuspended) {
    std::lock_guard<std::mutex> control(m_control);
    bool held;
    {
        std::lock_guard<std::mutex> g(m_lock);
        held = m_pThread != nullptr;
    }
    if (held) {
        WatchLine(kOvThreadModule, kWatchWarning, "The Thread Start Already.....\n");
        WatchLine(kOvThreadModule, kWatchWarning, "*** Thread Create Failed \n");
        return 0;
    }
    auto w = std::make_shared<CWorker>();
    w->controller = this;
    std::shared_ptr<CWorker> previous;
    {
        std::lock_guard<std::mutex> g(m_lock);
        previous = std::exchange(m_pStopEvent, w);
    }
    pthread_t handle;
    if (pthread_create(&handle, nullptr, StartRoutine, this) != 0) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_pStopEvent = std::move(previous);
        }
        WatchLine(kOvThreadModule, kWatchWarning, "*** Thread Create Failed \n");
        return 0;
    }
    if (previous) {
        // Left by a thread that was given up on: a new thread has a new event.
        std::lock_guard<std::mutex> g(previous->mutex);
        previous->eventOpen = false;
        previous->cond.notify_all();
    }
    pid_t tid;
    {
        std::unique_lock<std::mutex> lk(w->mutex);
        w->cond.wait(lk, [&w] { return w->started; });
        tid = w->tid;
    }
    m_dwThreadID = static_cast<DWORD>(tid);
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_hThread = handle;
        m_pThread = w;
        m_nPriority = 0;
        m_bAbandoned = false;
    }
    SetPriority(0);
    if (startSuspended == 0) {
        Resume();
    }
    WatchLine(kOvThreadModule, kWatchProgress, "Thread:0x%X Create Successs...\n",
              static_cast<unsigned>(tid));
    return 1;
}

int CThreadProcess::Stop() {
    std::lock_guard<std::mutex> control(m_control);
    std::shared_ptr<CWorker> event;
    std::shared_ptr<CWorker> thread;
    pthread_t handle;
    {
        std::lock_guard<std::mutex> g(m_lock);
        event = m_pStopEvent;
        thread = m_pThread;
        handle = m_hThread;
    }
    if (!event) {
        // A worker stopped before its owner goes, the usual order, ends here.
        WatchLine(kOvThreadModule, kWatchProgress, "The Thread already exit.. %x..\n",
                  static_cast<unsigned>(ThreadId()));
        if (thread) {
            EndThread(thread, handle, kLeaveWait, false);
            std::lock_guard<std::mutex> g(m_lock);
            m_pThread.reset();
        }
        return 0;
    }
    if (!thread) {
        return 0;
    }
    {
        // Resume once so that a worker held at its gate sees the request.
        std::lock_guard<std::mutex> g(thread->mutex);
        thread->gateOpen = true;
        thread->stop = true;
        thread->cond.notify_all();
    }
    EndThread(thread, handle, StopBound(), true);
    std::lock_guard<std::mutex> g(m_lock);
    m_pThread.reset();
    return 1;
}

void CThreadProcess::SetStopBound(std::chrono::milliseconds bound) {
    g_stopBoundMs = bound.count();
}

std::chrono::milliseconds CThreadProcess::StopBound() {
    return std::chrono::milliseconds(g_stopBoundMs.load());
}

void CThreadProcess::EndThread(const std::shared_ptr<CWorker>& w, pthread_t handle,
                               std::chrono::milliseconds bound, bool stopping) {
    bool ended;
    {
        std::unique_lock<std::mutex> lk(w->mutex);
        ended = w->cond.wait_for(lk, bound, [&w] { return w->finished; });
        if (!ended) {
            // Never cancelled: a worker stuck past the bound is inside a
            // library call (a mail server's answer, a modem, the sound
            // device), and a cancellation there would unwind through C code
            // and destructors that cannot let it pass, or leave the
            // library's locks held. It is given up on instead.
            w->abandoned = true;
        }
    }
    if (ended) {
        pthread_join(handle, nullptr);
        return;
    }
    if (stopping) {
        WatchLine(kOvThreadModule, kWatchError, "TIME OUT:0x%X ...\n",
                  static_cast<unsigned>(handle));
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_bAbandoned = true;
    }
    pthread_detach(handle);
    WatchLine(kOvThreadModule, kWatchError,
              "*** ERROR  *** Thread 0x%X does not end, left running detached\n",
              static_cast<unsigned>(w->tid));
}

bool CThreadProcess::Abandoned() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_bAbandoned;
}

int CThreadProcess::Sleep(int ms) {
    std::shared_ptr<CWorker> held;
    CWorker* w = s_pSelf;
    if (w == nullptr || w->controller != this) {
        std::lock_guard<std::mutex> g(m_lock);
        held = m_pStopEvent;
        w = held.get();
    }
    if (w == nullptr) {
        return 0;
    }
    auto over = [w] { return w->stop || !w->eventOpen; };
    std::unique_lock<std::mutex> lk(w->mutex);
    if (ms < 0) {
        w->cond.wait(lk, over);
    } else {
        w->cond.wait_for(lk, std::chrono::milliseconds(ms), over);
    }
    return over() ? 0 : 1;
}

int CThreadProcess::Suspend() {
    return SetGate(false);
}

int CThreadProcess::Resume() {
    return SetGate(true);
}

int CThreadProcess::SetGate(bool open) {
    std::this_thread::sleep_for(kGatePause);
    std::shared_ptr<CWorker> thread;
    {
        std::lock_guard<std::mutex> g(m_lock);
        thread = m_pThread;
    }
    if (!thread) {
        return 0;
    }
    std::lock_guard<std::mutex> g(thread->mutex);
    if (thread->finished) {
        return 0;
    }
    thread->gateOpen = open;
    if (open) {
        thread->cond.notify_all();
    }
    return 1;
}

int CThreadProcess::GetPriority() {
    std::shared_ptr<CWorker> thread;
    int last;
    {
        std::lock_guard<std::mutex> g(m_lock);
        thread = m_pThread;
        last = m_nPriority;
    }
    if (!thread) {
        return -1;
    }
    // Holding the block's lock keeps a live worker from finishing meanwhile,
    // so its tid cannot have been reused by another task.
    std::lock_guard<std::mutex> g(thread->mutex);
    if (thread->finished) {
        return last;
    }
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread->tid));
    if (errno != 0) {
        return last;
    }
    return BaseNice() - nice;
}

int CThreadProcess::SetPriority(int priority) {
    std::shared_ptr<CWorker> thread;
    {
        std::lock_guard<std::mutex> g(m_lock);
        thread = m_pThread;
    }
    if (!thread) {
        return 0;
    }
    priority = std::clamp(priority, kLeastNice - kMostNice, kMostNice - kLeastNice);
    int base = BaseNice();
    int nice = std::clamp(base - priority, kLeastNice, kMostNice);
    {
        std::lock_guard<std::mutex> g(thread->mutex);
        if (thread->finished ||
            setpriority(PRIO_PROCESS, static_cast<id_t>(thread->tid), nice) != 0) {
            return 0;
        }
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_nPriority = base - nice;
    return 1;
}

bool CThreadProcess::IsWorkerThread() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_pThread != nullptr && pthread_equal(m_hThread, pthread_self()) != 0;
}

void CThreadProcess::Orphan() {
    std::shared_ptr<CWorker> thread;
    {
        std::lock_guard<std::mutex> g(m_lock);
        thread = m_pThread;
        m_pOwner = nullptr;
    }
    if (thread) {
        std::lock_guard<std::mutex> g(thread->mutex);
        thread->orphaned = true;
    }
}

void* CThreadProcess::StartRoutine(void* controller) {
    auto* pThis = static_cast<CThreadProcess*>(controller);
    if (!OV_CHECK(kOvThreadModule, pThis != NULL)) {
        return nullptr;
    }
    return pThis->ThreadBody();
}

bool CThreadProcess::MustLeave(CWorker& w) {
    std::lock_guard<std::mutex> g(w.mutex);
    return w.abandoned || w.orphaned;
}

void* CThreadProcess::ThreadBody() {
    void* const exitCode = reinterpret_cast<void*>(1);
    std::shared_ptr<CWorker> w;
    COvThread* owner;
    {
        std::lock_guard<std::mutex> g(m_lock);
        w = m_pStopEvent;  // set for this thread just before it was started
        owner = m_pOwner;
    }
    CFinishMark finish(w);
    {
        std::unique_lock<std::mutex> lk(w->mutex);
        w->tid = gettid();
        w->started = true;
        w->cond.notify_all();
        w->cond.wait(lk, [&w] { return w->gateOpen || w->stop; });
    }
    bool ok = Guarded([owner] { owner->ThreadEntry(); });
    while (ok && !MustLeave(*w)) {
        {
            std::unique_lock<std::mutex> lk(w->mutex);
            if (w->stop) {
                break;
            }
            // A suspended worker waits here, between two passes.
            w->cond.wait(lk, [&w] { return w->gateOpen || w->stop; });
            if (w->stop) {
                break;
            }
        }
        int again = 0;
        ok = Guarded([owner, &again] { again = owner->Run(); }) && again != 0;
    }
    if (!MustLeave(*w)) {
        Guarded([owner] { owner->ThreadExit(); });
    }
    CloseStopEvent(*w);
    return exitCode;
}

void CThreadProcess::CloseStopEvent(CWorker& w) {
    bool orphaned;
    {
        // Holding the block's lock: the controller cannot give this thread up
        // (and then be destroyed) while its fields are touched here.
        std::lock_guard<std::mutex> g(w.mutex);
        if (w.abandoned) {
            return;
        }
        orphaned = w.orphaned;
        if (!orphaned) {
            std::lock_guard<std::mutex> c(m_lock);
            if (m_pStopEvent.get() == &w) {
                m_pStopEvent.reset();
            }
        }
        w.eventOpen = false;
        w.cond.notify_all();
    }
    if (orphaned) {
        ReleaseAsWorker();
    }
}

void CThreadProcess::ReleaseAsWorker() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_pStopEvent.reset();
        m_pThread.reset();
    }
    pthread_detach(pthread_self());
    delete this;
}
