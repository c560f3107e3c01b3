// Guards the message window: ordered posts from many threads, sends that wait
// for (or, on the own thread, run) their handler, window timers, modal runs.
#include "ovwnd/ovmsgwindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr UINT kMsgRecord = 0x8001;
constexpr UINT kMsgStop = 0x8002;

using Clock = std::chrono::steady_clock;

TEST(OvMsgWindow, PostsFromSeveralThreadsArriveInEachThreadsOrder) {
    COvMsgWindow window;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::vector<LPARAM>> seen(kThreads);
    window.SetHandler(kMsgRecord, [&](WPARAM w, LPARAM l) {
        seen[w].push_back(l);
        return 0;
    });
    window.SetHandler(kMsgStop, [&](WPARAM, LPARAM) {
        window.EndModal(7);
        return 0;
    });
    std::atomic<int> finished{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                EXPECT_EQ(window.PostMessage(kMsgRecord, static_cast<WPARAM>(t), i), 1);
            }
            if (++finished == kThreads) {
                window.PostMessage(kMsgStop, 0, 0);
            }
        });
    }
    EXPECT_EQ(window.RunModal(), 7);
    for (auto& p : posters) {
        p.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) {
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
        }
    }
}

TEST(OvMsgWindow, SendFromAnotherThreadWaitsForTheHandlersResult) {
    COvMsgWindow window;
    std::atomic<bool> handled{false};
    window.SetHandler(kMsgRecord, [&](WPARAM w, LPARAM l) {
        EXPECT_TRUE(window.IsOwnThread());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        handled = true;
        return static_cast<LRESULT>(w) + l;
    });
    LRESULT result = -1;
    bool handledWhenReturned = false;
    std::thread sender([&] {
        result = window.SendMessage(kMsgRecord, 40, 2);
        handledWhenReturned = handled;
        window.EndModal(0);
    });
    window.RunModal();
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(handledWhenReturned);
}

TEST(OvMsgWindow, SendFromOwnThreadRunsAtOnceAheadOfPostedMessages) {
    COvMsgWindow window;
    std::vector<int> order;
    window.SetHandler(kMsgRecord, [&](WPARAM w, LPARAM) {
        order.push_back(static_cast<int>(w));
        return 9;
    });
    window.PostMessage(kMsgRecord, 1, 0);
    EXPECT_EQ(window.SendMessage(kMsgRecord, 2, 0), 9);
    EXPECT_EQ(order, std::vector<int>({2}));
    COvMsgWindow::DispatchPending(100);
    EXPECT_EQ(order, std::vector<int>({2, 1}));
}

TEST(OvMsgWindow, SendTimesOutWhenTheWindowThreadIsBusyAndUnknownMessagesGiveZero) {
    COvMsgWindow window;
    LRESULT result = 5;
    int ok = 1;
    std::thread sender([&] { ok = window.SendMessageTimeout(kMsgRecord, 0, 0, 50, &result); });
    sender.join();  // this thread runs no loop meanwhile, so nothing is handled
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(result, 5);
    // Handled later, without a handler: the result of an unknown message is 0.
    std::atomic<LRESULT> late{5};
    std::thread lateSender([&] { late = window.SendMessage(kMsgStop, 0, 0) + 100; });
    while (late == 5) {
        COvMsgWindow::DispatchPending(10);
    }
    lateSender.join();
    EXPECT_EQ(late, 100);
}

TEST(OvMsgWindow, DestroyingTheWindowReleasesAWaitingSender) {
    auto window = std::make_unique<COvMsgWindow>();
    std::atomic<bool> sending{false};
    std::atomic<bool> returned{false};
    LRESULT result = -1;
    COvMsgWindow* target = window.get();
    std::thread sender([&] {
        sending = true;
        result = target->SendMessage(kMsgRecord, 0, 0);
        returned = true;
    });
    while (!sending) {
        std::this_thread::yield();
    }
    // Give the sender time to queue its message before the window goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned);
    window.reset();
    sender.join();
    EXPECT_EQ(result, 0);
}

TEST(OvMsgWindow, TimersTickByIdUntilKilled) {
    COvMsgWindow window;
    std::vector<UINT> ticks;
    window.SetTimerHandler([&](UINT id) {
        ticks.push_back(id);
        if (id == 1 && std::count(ticks.begin(), ticks.end(), 1u) == 3) {
            EXPECT_EQ(window.KillTimer(1), 1);
            window.EndModal(0);
        }
    });
    auto start = Clock::now();
    EXPECT_EQ(window.SetTimer(1, 30), 1u);
    EXPECT_EQ(window.SetTimer(2, 1000), 2u);
    EXPECT_EQ(window.SetTimer(0, 10), 0u);
    window.RunModal();
    auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(85));
    EXPECT_EQ(ticks, std::vector<UINT>({1, 1, 1}));
    EXPECT_EQ(window.KillTimer(1), 0);
    EXPECT_EQ(window.KillTimer(2), 1);
    // No tick of a killed timer arrives later.
    COvMsgWindow::DispatchPending(80);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST(OvMsgWindow, SetTimerAgainRestartsItAndOtherThreadsMayStartAndStopTimers) {
    COvMsgWindow window;
    std::vector<UINT> ticks;
    window.SetTimerHandler([&](UINT id) {
        ticks.push_back(id);
        window.KillTimer(id);
        window.EndModal(0);
    });
    std::thread other([&] {
        window.SetTimer(3, 10000);
        window.SetTimer(3, 20);  // replaces the long one
    });
    other.join();
    auto start = Clock::now();
    window.RunModal();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ticks, std::vector<UINT>({3}));
}

TEST(OvMsgWindow, ModalRunsNestAndEndInnermostFirst) {
    COvMsgWindow window;
    std::vector<int> codes;
    window.SetHandler(kMsgRecord, [&](WPARAM, LPARAM) {
        window.EndModal(2);
        codes.push_back(window.RunModal());  // a nested run inside a handler
        window.EndModal(1);
        return 0;
    });
    window.PostMessage(kMsgRecord, 0, 0);
    codes.push_back(window.RunModal());
    EXPECT_EQ(codes, std::vector<int>({2, 1}));
}

TEST(OvMsgWindow, EndAskedBeforeTheRunEndsItAndApplicationQuitEndsIt) {
    COvMsgWindow window;
    std::thread([&] { window.EndModal(5); }).join();
    EXPECT_EQ(window.RunModal(), 5);

    QTimer::singleShot(20, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(window.RunModal(), 3);
    // An application quit holds until the application's own loop has run;
    // let it run once so that later runs in this process start afresh.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    window.EndModal(4);
    EXPECT_EQ(window.RunModal(), 4);
}

TEST(OvMsgWindow, WindowOnAWorkerThreadHandlesMessagesThere) {
    std::atomic<COvMsgWindow*> ptr{nullptr};
    std::atomic<Qt::HANDLE> handlerThread{nullptr};
    QThread* worker = QThread::create([&] {
        COvMsgWindow window;
        window.SetHandler(kMsgRecord, [&](WPARAM, LPARAM) {
            handlerThread = QThread::currentThreadId();
            window.EndModal(0);
            return 11;
        });
        ptr = &window;
        window.RunModal();
        ptr = nullptr;
    });
    worker->start();
    while (ptr == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ptr.load()->SendMessage(kMsgRecord, 0, 0), 11);
    worker->wait();
    EXPECT_NE(handlerThread.load(), QThread::currentThreadId());
    delete worker;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
