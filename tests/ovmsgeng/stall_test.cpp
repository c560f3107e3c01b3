// Guards the channel against a member stopped (SIGSTOP, a debugger) while it
// holds the channel's lock: senders and GetData wait a bounded time, name
// the holder in the log at error level and go on (the group is dropped, the
// store is read without the lock), and once the holder is continued or
// killed the channel works as before.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <tuple>

#include "contracts/ovlmsg.h"
#include "ovmsgeng/peer.h"
#include "ovmsgeng/recorder.h"
#include "support/capturedstderr.h"

namespace {

using peer::Child;
using peer::CRecorder;

// Far above the engine's bound on a wait, far below "for good".
constexpr auto kWatchdog = std::chrono::seconds(30);

COvfDataGroup Value(int n) {
    COvfDataGroup group;
    group.Add(n, peer::kCountA);
    return group;
}

enum class Then { kContinue, kKill };

class StoppedHolder : public ::testing::TestWithParam<Then> {};

TEST_P(StoppedHolder, NeitherSendNorGetDataWaitsForIt) {
    std::string channel = peer::TestChannel();
    CRecorder sender, receiver;
    ASSERT_TRUE(sender.Join(channel));
    ASSERT_TRUE(receiver.Join(channel));
    ASSERT_EQ(sender.SendMsg(Value(1), 0), 1);
    ASSERT_TRUE(receiver.WaitFor(1));

    Child holder({"hold", channel});
    ASSERT_EQ(holder.ReadLine(), "held");
    ASSERT_TRUE(holder.WaitStopped());
    CapturedStderr log;

    // Run on another thread so that a send that blocks fails the test rather
    // than hanging it: the watchdog then kills the holder, which frees it.
    auto send = std::async(std::launch::async, [&] { return sender.SendMsg(Value(2), 0); });
    if (send.wait_for(kWatchdog) != std::future_status::ready) {
        holder.Kill(SIGKILL);
        send.wait();
        FAIL() << "SendMsg waited for the stopped holder";
    }
    EXPECT_EQ(send.get(), 0) << "the group cannot have been stored";
    // A second send behind the same holder fails too, and GetData still
    // answers with the values stored before the stop.
    auto again = std::async(std::launch::async, [&] {
        COvfDataGroup stored;
        int sent = sender.SendMsg(Value(3), 0);
        int read = receiver.GetData(stored);
        return std::make_tuple(sent, read, stored);
    });
    if (again.wait_for(kWatchdog) != std::future_status::ready) {
        holder.Kill(SIGKILL);
        again.wait();
        FAIL() << "a second call waited for the stopped holder";
    }
    auto [sent, read, stored] = again.get();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(stored[peer::kCountA].Get_int(), 1);
    log.Restore();
    std::string text = log.Text();
    EXPECT_NE(
        text.find("process " + std::to_string(holder.Pid()) + " (msgeng_peer) holds its lock"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("is lost"), std::string::npos) << text;

    if (GetParam() == Then::kContinue) {
        holder.Kill(SIGCONT);
        ASSERT_EQ(holder.ReadLine(), "released");
    } else {
        holder.Kill(SIGKILL);
        holder.Wait();
    }
    ASSERT_EQ(sender.SendMsg(Value(4), 0), 1);
    ASSERT_TRUE(
        receiver.WaitUntil([](const COvfDataGroup& g) { return g[peer::kCountA].Get_int() == 4; }));
    COvfDataGroup after;
    ASSERT_EQ(receiver.GetData(after), 1);
    EXPECT_EQ(after[peer::kCountA].Get_int(), 4);
    // Nothing of the dropped groups arrived.
    for (const COvfDataGroup& g : receiver.Groups()) {
        EXPECT_NE(g[peer::kCountA].Get_int(), 2);
        EXPECT_NE(g[peer::kCountA].Get_int(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Holder, StoppedHolder, ::testing::Values(Then::kContinue, Then::kKill),
                         [](const ::testing::TestParamInfo<Then>& info) {
                             return info.param == Then::kContinue ? "ThenContinued" : "ThenKilled";
                         });

}  // namespace
