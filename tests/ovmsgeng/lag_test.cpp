// Guards a reader that falls behind the ring: it loses the oldest groups, not
// the newest, and logs at error level how many of the others' groups it lost
// (its own, which the ring dropped too, are no loss), so that received plus
// lost is sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>

#include "contracts/ovlmsg.h"
#include "ovmsgeng/channellayout.h"
#include "ovmsgeng/peer.h"
#include "ovmsgeng/recorder.h"

namespace {

using peer::CRecorder;

TEST(Lag, ReaderBehindTheRingLogsHowManyGroupsItLost) {
    // A lost group can be a lost closing item and its settings write-back:
    // the count must pass the error threshold.
    char dir[] = "/tmp/ovmsgeng_lag.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string home = std::string(dir) + "/";
    std::ofstream(home + "ovmsgeng_lag_test_OvDebug.ini") << "[OvMsgEng.dll]\nLEVEL=400\n";
    setenv("AMPWARDEN_HOME", home.c_str(), 1);
    std::string logPath = home + "stderr.txt";
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(log, 0);
    int savedStderr = dup(2);
    dup2(log, 2);

    std::string channel = peer::TestChannel();
    std::mutex mutex;
    std::condition_variable changed;
    bool blocked = false, released = false;
    CRecorder slow, poker, sender;
    slow.m_onReceive = [&](const COvfDataGroup& g) {
        if (g[peer::kCountA].Get_int() != 0) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        blocked = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    ASSERT_TRUE(slow.Join(channel));
    ASSERT_TRUE(poker.Join(channel));
    auto group = [](int n) {
        COvfDataGroup g;
        g.Add(n, peer::kCountA);
        return g;
    };

    // The slow reader's engine thread stops in its first group.
    ASSERT_EQ(poker.SendMsg(group(0), 0), 1);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return blocked; }));
    }
    poker.LeaveEngine();
    // Its own groups come first and so are among those the ring drops.
    const int own = 300;
    for (int n = 0; n < own; ++n) {
        ASSERT_EQ(slow.SendMsg(group(-1 - n), 0), 1);
    }
    // The sender joins after them and so only ever sees its own groups: it
    // has nothing to lose and must log no loss however far behind it falls.
    ASSERT_TRUE(sender.Join(channel));
    const int sent = static_cast<int>(ovmsgeng::kRingEntries) + 500;
    for (int n = 1; n < sent; ++n) {
        ASSERT_EQ(sender.SendMsg(group(n), 0), 1);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(slow.WaitUntil(
        [&](const COvfDataGroup& g) { return g[peer::kCountA].Get_int() == sent - 1; }));
    std::vector<COvfDataGroup> got = slow.Groups();
    slow.LeaveEngine();
    sender.LeaveEngine();

    dup2(savedStderr, 2);
    close(savedStderr);
    close(log);
    std::stringstream text;
    text << std::ifstream(logPath).rdbuf();
    std::string all = text.str();
    // A loss may be logged in several lines; together they give the total.
    int lost = 0;
    const std::regex line("fell behind the channel: (\\d+) groups lost");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), line); it != std::sregex_iterator();
         ++it) {
        lost += std::atoi((*it)[1].str().c_str());
    }
    EXPECT_GT(lost, 0) << all;
    EXPECT_EQ(static_cast<int>(got.size()) + lost, sent) << all;
    // What was lost is the oldest: after the first, the groups run on without a gap.
    ASSERT_GE(got.size(), 2u);
    for (std::size_t i = 2; i < got.size(); ++i) {
        EXPECT_EQ(got[i][peer::kCountA].Get_int(), got[i - 1][peer::kCountA].Get_int() + 1);
    }
    std::remove(logPath.c_str());
    std::remove((home + "ovmsgeng_lag_test_OvDebug.ini").c_str());
    rmdir(dir);
}

}  // namespace
