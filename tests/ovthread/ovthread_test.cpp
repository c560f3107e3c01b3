// Guards the worker thread: suspended start and the gate, refused second
// creation, the default Run ending by itself, stops (never created, from the
// worker itself, a worker given up on after the 10 s bound, never
// cancelled), Sleep, restart, priority, and the watch-log texts.
#include "ovthread/ovthread.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "ovapi/processpath.h"
#include "support/eventually.h"
#include "support/tempdir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using ::testing::HasSubstr;
using ::testing::Not;

// The watch log of "OvThread.dll" goes to one file per test process, set up
// before the first message: a private program directory holds the settings
// file, and a namespace of this process's own keeps the shared settings table
// apart from other processes of this binary running at the same time.
class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<TempDir>("ovthread");
        ASSERT_TRUE(home_->ok());
        namespace_ = UseOwnNamespace("t_ovthread_");
        setenv("AMPWARDEN_HOME", home_->path().c_str(), 1);
        file_ = home_->file("ovthread.log");
        WriteText(home_->file(ProgramBaseName() + "_OvDebug.ini"),
                  "[OvThread.dll]\nLEVEL=100\nFILE_NAME=" + file_ + "\n");
    }
    void TearDown() override {
        home_.reset();
        // Shared-memory objects of this process's namespace would outlive it.
        if (DIR* dir = opendir("/dev/shm")) {
            while (dirent* e = readdir(dir)) {
                if (std::string(e->d_name).rfind(namespace_, 0) == 0) {
                    shm_unlink(("/" + std::string(e->d_name)).c_str());
                }
            }
            closedir(dir);
        }
    }
    static const std::string& File() { return file_; }

private:
    static inline std::string file_;
    std::unique_ptr<TempDir> home_;
    std::string namespace_;
};

const auto* const kLogEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

std::string LogText() {
    return ReadText(LogEnvironment::File());
}

// What the log received after a mark taken with LogSize().
size_t LogSize() {
    return LogText().size();
}
std::string LogSince(size_t mark) {
    std::string text = LogText();
    return mark <= text.size() ? text.substr(mark) : std::string();
}

std::string Hex(const char* format, unsigned value) {
    char text[128];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

using awtest::Eventually;

bool TaskAlive(unsigned tid) {
    return access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0;
}

long ElapsedMs(steady_clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<milliseconds>(steady_clock::now() - since).count());
}

// A worker whose passes are given by the test. It stops its thread in its own
// destructor, before its members go, as every derived class must.
class Probe : public COvThread {
public:
    ~Probe() override { ShutdownThread(); }

    std::function<int(Probe&)> run;  // default: a short pause, then again
    std::function<void(Probe&)> exit;
    std::atomic<int> entries{0};
    std::atomic<int> runs{0};
    std::atomic<int> exits{0};

protected:
    void ThreadEntry() override {
        ++entries;
        COvThread::ThreadEntry();
    }
    int Run() override {
        ++runs;
        if (run) {
            return run(*this);
        }
        std::this_thread::sleep_for(milliseconds(2));
        return 1;
    }
    void ThreadExit() override {
        ++exits;
        if (exit) {
            exit(*this);
        }
        COvThread::ThreadExit();
    }
};

// A pipe nobody writes to: reading it blocks until Release.
struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        close(fd[0]);
        close(fd[1]);
    }
    bool Block() { return read(fd[0], &byte, 1) == 1; }
    void Release() const { EXPECT_EQ(write(fd[1], "x", 1), 1); }
    int fd[2];
    char byte = 0;
};

TEST(OvThreadTest, SuspendedStartWaitsAtTheGateUntilResumedAndTheStopOpensIt) {
    size_t mark = LogSize();
    Probe t;
    // Each pass lasts a millisecond, or for as long as the test holds it
    // (held: the worker is inside a pass that saw the hold).
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
    t.run = [&](Probe&) {
        do {
            std::this_thread::sleep_for(milliseconds(1));
            held = hold.load();
        } while (held);
        return 1;
    };
    ASSERT_EQ(t.CreateThread(1), 1);
    unsigned tid = t.GetThreadID();
    EXPECT_NE(tid, 0u);
    EXPECT_TRUE(TaskAlive(tid)) << "the id is the worker's kernel thread id";
    EXPECT_THAT(LogSince(mark), HasSubstr(Hex("Thread:0x%X Create Successs...\n", tid)));

    // A deliberate wait: time in which a worker past its gate would have run.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(t.entries, 0);
    EXPECT_EQ(t.runs, 0);

    ASSERT_EQ(t.ResumeThread(), 1);
    ASSERT_TRUE(Eventually([&] { return t.runs > 3; }));
    EXPECT_EQ(t.entries, 1);
    EXPECT_THAT(LogSince(mark), HasSubstr(Hex("Thread 0x%X Entry....\n", tid)));

    // Suspended between two passes: no further Run until resumed. The gate
    // closes while the worker is held inside a pass, so that no pass can have
    // begun just before it closed.
    hold = true;
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
    ASSERT_EQ(t.SuspendThread(), 1);
    const int runs = t.runs;
    hold = false;
    ASSERT_TRUE(Eventually([&] { return !held; }));
    // A deliberate wait: time in which a worker past its gate would run again.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(t.runs, runs);
    ASSERT_EQ(t.ResumeThread(), 1);
    ASSERT_TRUE(Eventually([&] { return t.runs > runs + 3; }));

    // Suspended once, the stop sequence resumes it and it ends normally.
    hold = true;
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
    ASSERT_EQ(t.SuspendThread(), 1);
    hold = false;
    ASSERT_TRUE(Eventually([&] { return !held; })) << "on its way to the closed gate";
    auto start = steady_clock::now();
    EXPECT_EQ(t.ShutdownThread(), 1);
    EXPECT_LT(ElapsedMs(start), 1000);
    EXPECT_EQ(t.exits, 1);
    EXPECT_THAT(LogSince(mark), HasSubstr(Hex("Try Stop Thread:0x%X ...\n", tid)));
    EXPECT_THAT(LogSince(mark), HasSubstr(Hex("Thread 0x%X Exit ...\n", tid)));
    EXPECT_EQ(t.SuspendThread(), 0);
    EXPECT_EQ(t.ResumeThread(), 0);
}

TEST(OvThreadTest, SecondCreateIsRefusedWhileRunningAndAStoppedObjectStartsANewThread) {
    Probe t;
    ASSERT_EQ(t.CreateThread(0), 1);
    unsigned tid = t.GetThreadID();
    ASSERT_TRUE(Eventually([&] { return t.runs > 0; }));

    size_t mark = LogSize();
    EXPECT_EQ(t.CreateThread(0), 0);
    std::string log = LogSince(mark);
    size_t already = log.find("The Thread Start Already.....\n");
    size_t failed = log.find("*** Thread Create Failed \n");
    ASSERT_NE(already, std::string::npos);
    ASSERT_NE(failed, std::string::npos);
    EXPECT_LT(already, failed);

    EXPECT_EQ(t.GetThreadID(), tid);
    int runs = t.runs;
    ASSERT_TRUE(Eventually([&] { return t.runs > runs + 3; })) << "the running thread goes on";
    EXPECT_EQ(t.entries, 1);

    EXPECT_EQ(t.ShutdownThread(), 1);
    EXPECT_EQ(t.exits, 1);
    EXPECT_TRUE(Eventually([&] { return !TaskAlive(tid); }));

    ASSERT_EQ(t.CreateThread(0), 1);
    EXPECT_TRUE(TaskAlive(t.GetThreadID()));
    ASSERT_TRUE(Eventually([&] { return t.entries == 2 && t.runs > runs + 5; }));
    EXPECT_EQ(t.ShutdownThread(), 1);
    EXPECT_EQ(t.exits, 2);
}

TEST(OvThreadTest, DefaultRunEndsByItselfAfterFiveSecondsAndHoldsItsHandleUntilShutdown) {
    size_t mark = LogSize();
    COvThread t;
    auto start = steady_clock::now();
    ASSERT_EQ(t.CreateThread(0), 1);
    unsigned tid = t.GetThreadID();
    std::string exitLine = Hex("Thread 0x%X Exit ...\n", tid);
    ASSERT_TRUE(
        Eventually([&] { return LogSince(mark).find(exitLine) != std::string::npos; }, 8000));
    EXPECT_GE(ElapsedMs(start), 4900);
    EXPECT_THAT(LogSince(mark), HasSubstr(Hex("Thread 0x%X Entry....\n", tid)));

    EXPECT_EQ(t.Sleep(1000), 0) << "the loop has ended: no wait";
    EXPECT_LT(ElapsedMs(start), 7000);
    EXPECT_EQ(t.CreateThread(0), 0) << "the handle is held until ShutdownThread";

    mark = LogSize();
    EXPECT_EQ(t.ShutdownThread(), 0);
    EXPECT_THAT(LogSince(mark), HasSubstr(Hex("The Thread already exit.. %x..\n", tid)));
    EXPECT_EQ(t.ShutdownThread(), 0);

    // A new thread; the destructor stops it (default Run, asleep in Sleep).
    ASSERT_EQ(t.CreateThread(0), 1);
}

TEST(OvThreadTest, NeverCreatedObjectAnswersWithoutAThread) {
    size_t mark = LogSize();
    COvThread t;
    EXPECT_EQ(t.ShutdownThread(), 0);
    std::string log = LogSince(mark);
    EXPECT_THAT(log, HasSubstr("Try Stop Thread:0x0 ...\n"));
    EXPECT_THAT(log, HasSubstr("The Thread already exit.. 0..\n"));
    EXPECT_EQ(t.GetThreadID(), 0u);
    EXPECT_EQ(t.Sleep(10000), 0);
    EXPECT_EQ(t.SuspendThread(), 0);
    EXPECT_EQ(t.ResumeThread(), 0);
    EXPECT_EQ(t.GetThreadPriority(), -1);
    EXPECT_EQ(t.SetThreadPriority(1), 0);
}

// A Run that blocks past the stop's bound (here in a read, which would be a
// cancellation point) is given up on after the bound, never cancelled: its
// locals are not unwound under it, it leaves its Run normally once the call
// returns and then makes no further call into its object, and the object
// can start a new thread.
TEST(OvThreadTest, RunBlockedPastTheStopBoundIsGivenUpOnNeverCancelled) {
    Pipe pipe;
    std::atomic<bool> unwound{false};
    std::atomic<bool> block{true};
    std::atomic<bool> returned{false};
    struct Unwind {
        std::atomic<bool>* flag;
        ~Unwind() { *flag = true; }
    };
    Probe t;
    t.run = [&](Probe&) {
        Unwind u{&unwound};
        if (block) {
            returned = pipe.Block();
        }
        return 1;
    };
    ASSERT_EQ(t.CreateThread(0), 1);
    unsigned tid = t.GetThreadID();
    ASSERT_TRUE(Eventually([&] { return t.runs > 0; }));
    EXPECT_EQ(t.IsThreadAbandoned(), 0);

    // The bound is 10 s; this test waits out one of a second.
    EXPECT_EQ(COvThread::StopBoundMs(), 10000);
    COvThread::SetStopBoundMs(1000);
    size_t mark = LogSize();
    auto start = steady_clock::now();
    EXPECT_EQ(t.ShutdownThread(), 1);
    long took = ElapsedMs(start);
    COvThread::SetStopBoundMs(0);
    EXPECT_EQ(COvThread::StopBoundMs(), 10000) << "0 is the default again";
    EXPECT_GE(took, 990);
    EXPECT_LT(took, 2000);
    std::string log = LogSince(mark);
    EXPECT_THAT(log, HasSubstr("TIME OUT:0x"));
    EXPECT_THAT(log, HasSubstr(Hex("*** ERROR  *** Thread 0x%X does not end", tid)));
    EXPECT_EQ(t.IsThreadAbandoned(), 1);
    EXPECT_TRUE(TaskAlive(tid)) << "still in its read";
    EXPECT_FALSE(unwound) << "nothing was unwound under the blocked call";

    pipe.Release();
    ASSERT_TRUE(Eventually([&] { return returned.load(); }));
    EXPECT_TRUE(Eventually([&] { return unwound.load(); }));
    EXPECT_TRUE(Eventually([&] { return !TaskAlive(tid); }));
    EXPECT_EQ(t.runs, 1);
    EXPECT_EQ(t.exits, 0);

    block = false;
    ASSERT_EQ(t.CreateThread(0), 1);
    ASSERT_TRUE(Eventually([&] { return t.entries == 2 && t.runs > 3; }));
    EXPECT_EQ(t.IsThreadAbandoned(), 0);
    EXPECT_EQ(t.Sleep(0), 1) << "the new thread has a new stop event";
    EXPECT_EQ(t.ShutdownThread(), 1);
    EXPECT_EQ(t.exits, 1);
}

// Deletes itself from inside Run: the worker must not call into it again.
class SelfDeleting : public COvThread {
public:
    explicit SelfDeleting(std::atomic<int>* runs) : m_runs(runs) {}

protected:
    int Run() override {
        std::atomic<int>* runs = m_runs;
        if (++*runs == 2) {
            delete this;
        } else {
            std::this_thread::sleep_for(milliseconds(2));
        }
        return 1;
    }
    void ThreadExit() override { ADD_FAILURE() << "ThreadExit on a destroyed object"; }

private:
    std::atomic<int>* m_runs;
};

TEST(OvThreadTest, StopOrDestructionFromTheWorkerItselfIsRefusedWithAnErrorBlock) {
    size_t mark = LogSize();
    std::atomic<int> refusedWith{-1};
    Probe t;
    t.run = [&](Probe& self) {
        if (self.runs == 2) {
            refusedWith = self.ShutdownThread();
        }
        std::this_thread::sleep_for(milliseconds(2));
        return 1;
    };
    ASSERT_EQ(t.CreateThread(0), 1);
    ASSERT_TRUE(Eventually([&] { return t.runs > 5; })) << "the loop goes on";
    EXPECT_EQ(refusedWith, 0);
    std::string log = LogSince(mark);
    size_t refusal = log.find("*** ERROR  *** Termianl Thread By MySelf ****\n");
    ASSERT_NE(refusal, std::string::npos);
    size_t begin = log.find("-----WATCH_ERROR_BEGIN-----\n", refusal);
    size_t where = log.find("ovthread.cpp(", begin);
    size_t what = log.find("):FALSE\n", where);
    size_t end = log.find("-----WATCH_ERROR_END-----\n", what);
    EXPECT_NE(begin, std::string::npos);
    EXPECT_NE(where, std::string::npos);
    EXPECT_NE(what, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    EXPECT_EQ(t.ShutdownThread(), 1);
    EXPECT_EQ(t.exits, 1);

    mark = LogSize();
    std::atomic<int> runs{0};
    auto* doomed = new SelfDeleting(&runs);
    // Held at the gate until its id is read: the object is gone soon after.
    ASSERT_EQ(doomed->CreateThread(1), 1);
    unsigned tid = doomed->GetThreadID();
    ASSERT_EQ(doomed->ResumeThread(), 1);
    ASSERT_TRUE(Eventually([&] { return !TaskAlive(tid); }));
    EXPECT_EQ(runs, 2);
    log = LogSince(mark);
    refusal = log.find("*** ERROR  *** Release Thread By MySelf ****\n");
    ASSERT_NE(refusal, std::string::npos);
    EXPECT_NE(log.find("):FALSE\n", refusal), std::string::npos);
}

TEST(OvThreadTest, SleepWaitsItsTimeUnlessAStopIsRequestedOrTheLoopHasEnded) {
    std::atomic<int> passed{-1};
    std::atomic<long> passedMs{0};
    std::atomic<int> stopped{-1};
    std::atomic<long> stoppedMs{0};
    std::atomic<int> afterStop{-1};
    std::atomic<long> afterStopMs{-1};
    std::atomic<bool> sleeping{false};
    Probe t;
    t.run = [&](Probe& self) {
        auto start = steady_clock::now();
        if (self.runs == 1) {
            passed = self.Sleep(50);
            passedMs = ElapsedMs(start);
            return 1;
        }
        sleeping = true;
        stopped = self.Sleep(60000);
        stoppedMs = ElapsedMs(start);
        return 1;
    };
    t.exit = [&](Probe& self) {
        auto start = steady_clock::now();
        afterStop = self.Sleep(5000);
        afterStopMs = ElapsedMs(start);
    };
    ASSERT_EQ(t.CreateThread(0), 1);
    ASSERT_TRUE(Eventually([&] { return t.runs == 2; }));
    EXPECT_EQ(passed, 1);
    EXPECT_GE(passedMs, 50);

    ASSERT_TRUE(Eventually([&] { return sleeping.load(); })) << "in its long Sleep";
    auto start = steady_clock::now();
    EXPECT_EQ(t.ShutdownThread(), 1);
    EXPECT_LT(ElapsedMs(start), 1000);
    EXPECT_EQ(stopped, 0);
    EXPECT_LT(stoppedMs, 60000);
    EXPECT_EQ(t.runs, 2) << "the stop ends the loop after the pass";
    EXPECT_EQ(afterStop, 0) << "once a stop was requested Sleep returns at once";
    EXPECT_LT(afterStopMs, 1000);

    start = steady_clock::now();
    EXPECT_EQ(t.Sleep(5000), 0) << "after the loop has ended";
    EXPECT_LT(ElapsedMs(start), 1000);
}

// Start and stop in quick succession, suspended or not, in every phase of
// the worker (at its gate, in ThreadEntry, in Run): each thread runs its
// entry and exit exactly once and every stop returns 1.
TEST(OvThreadTest, RapidCreateAndStopCyclesPairEveryEntryWithOneExit) {
    Probe t;
    constexpr int kCycles = 200;
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(t.CreateThread(i % 3 == 0 ? 1 : 0), 1) << "cycle " << i;
        if (i % 3 == 1) {
            ASSERT_EQ(t.SuspendThread(), 1);
        }
        ASSERT_EQ(t.ShutdownThread(), 1) << "cycle " << i;
    }
    EXPECT_EQ(t.entries, kCycles);
    EXPECT_EQ(t.exits, kCycles);
}

TEST(OvThreadTest, PriorityIsTheWorkersNiceRelativeToTheProcess) {
    Probe t;
    ASSERT_EQ(t.CreateThread(0), 1);
    pid_t tid = static_cast<pid_t>(t.GetThreadID());
    int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    EXPECT_EQ(t.GetThreadPriority(), 0) << "created at normal priority";
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(tid)), base);

    ASSERT_EQ(t.SetThreadPriority(-2), 1);
    EXPECT_EQ(t.GetThreadPriority(), -2);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(tid)), base + 2);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())), base)
        << "the process itself is untouched";
    EXPECT_EQ(t.ShutdownThread(), 1);
    EXPECT_EQ(t.GetThreadPriority(), -1);
    EXPECT_EQ(t.SetThreadPriority(0), 0);
}

TEST(OvThreadTest, ExceptionFromRunEndsTheThreadNotTheProcess) {
    size_t mark = LogSize();
    Probe t;
    t.run = [](Probe&) -> int { throw std::runtime_error("disk gone"); };
    ASSERT_EQ(t.CreateThread(0), 1);
    ASSERT_TRUE(Eventually([&] { return t.exits == 1; }));
    ASSERT_TRUE(Eventually([&] { return t.Sleep(0) == 0; })) << "its loop has ended";
    EXPECT_THAT(LogSince(mark), HasSubstr("ended by exception: disk gone\n"));
    EXPECT_EQ(t.ShutdownThread(), 0);
    EXPECT_EQ(t.runs, 1);
}

}  // namespace
