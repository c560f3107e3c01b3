// Shared pieces of the service-core tests: a Qt application for the message
// windows, the shared temporary program directory, a channel of each test's own (the
// tests of a binary run in parallel under one namespace), a second member
// that plays the dialogs, the warning engine and the UPS module, and a
// service window that records the messages it gets.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "contracts/ovlmsg.h"
#include "ovwnd/ovmsgwindow.h"
#include "support/eventually.h"
#include "support/tempdir.h"

namespace awtest {

inline void EnsureApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "awservice_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

inline std::string TestChannel() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("Test\\") + info->test_suite_name() + "." + info->name() + "." +
           std::to_string(getpid());
}

// Another member of the channel; keeps every group it receives.
class CPeer : public COvLMsg {
public:
    ~CPeer() override { LeaveEngine(); }

    bool Join(const std::string& channel) {
        return InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) != 0;
    }
    void OnReceive(COvfDataGroup* group, UINT) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_groups.push_back(*group);
        m_changed.notify_all();
    }
    // Waits until a group received holds id; the position of that group, or
    // -1 after timeoutMs.
    int WaitForItem(UINT id, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        int found = -1;
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (size_t i = 0; i < m_groups.size(); ++i) {
                if (m_groups[i].GetIndex(id) >= 0) {
                    found = static_cast<int>(i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Waits until count groups received hold id; whether they have, after
    // at most timeoutMs. The engine hands groups to each member on its own
    // thread, so a member's receipt is not ordered with another member's.
    bool WaitForCount(UINT id, std::size_t count, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            std::size_t n = 0;
            for (const COvfDataGroup& group : m_groups) {
                n += group.GetIndex(id) >= 0 ? 1 : 0;
            }
            return n >= count;
        });
    }
    std::vector<COvfDataGroup> Groups() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_groups;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<COvfDataGroup> m_groups;
};

struct WindowMessage {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const WindowMessage&) const = default;
};

inline void PrintTo(const WindowMessage& m, std::ostream* out) {
    *out << "{" << m.msg << ", " << m.wParam << ", " << m.lParam << "}";
}

// Records every message of the given numbers that reaches the window.
class CRecordingWindow : public COvMsgWindow {
public:
    std::vector<WindowMessage> messages;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        messages.push_back({msg, wParam, lParam});
        return COvMsgWindow::WindowProc(msg, wParam, lParam);
    }
};

// Dispatches the calling thread's events until done() or timeoutMs.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs) {
    return Eventually(done, timeoutMs, [] {
        COvMsgWindow::DispatchPending(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
}

// Work another thread does.
inline bool EventuallyTrue(const std::function<bool()>& done, int timeoutMs = kPatienceMs) {
    return Eventually(done, timeoutMs);
}

}  // namespace awtest
