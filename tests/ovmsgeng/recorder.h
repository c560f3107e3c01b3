// An in-process channel member for the engine tests that keeps every group it
// receives and lets the test wait for them, and a channel name of its own for
// each test (tests of one binary run in parallel under one namespace).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/ovlmsg.h"

namespace peer {

inline std::string TestChannel() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("Test\\") + info->test_suite_name() + "." + info->name() + "." +
           std::to_string(getpid());
}

class CRecorder : public COvLMsg {
public:
    ~CRecorder() override { LeaveEngine(); }

    bool Join(const std::string& channel) {
        return InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128) != 0;
    }

    void OnReceive(COvfDataGroup* group, UINT) override {
        if (m_onReceive) {
            m_onReceive(*group);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_groups.push_back(*group);
        m_changed.notify_all();
    }

    // Waits until at least count groups arrived; false after timeoutMs.
    bool WaitFor(std::size_t count, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_groups.size() >= count; });
    }
    // Waits until a received group satisfies test; false after timeoutMs.
    bool WaitUntil(const std::function<bool(const COvfDataGroup&)>& test, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::size_t seen = 0;
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (; seen < m_groups.size(); ++seen) {
                if (test(m_groups[seen])) {
                    return true;
                }
            }
            return false;
        });
    }
    std::vector<COvfDataGroup> Groups() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_groups;
    }

    // Runs on the engine thread inside OnReceive, before the group is kept.
    std::function<void(const COvfDataGroup&)> m_onReceive;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<COvfDataGroup> m_groups;
};

}  // namespace peer
