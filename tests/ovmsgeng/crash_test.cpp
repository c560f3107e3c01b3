// Guards the channel against members that die: one killed in the middle of
// sending leaves the others sending and receiving, and the store never shows
// part of a group, because the next holder of the mutex repairs what the
// dead one left; when every member has died, the next one finds an empty
// channel, never the old latest values (a stopped member still counts).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "contracts/ovlmsg.h"
#include "ovmsgeng/channellayout.h"
#include "ovmsgeng/peer.h"
#include "ovmsgeng/recorder.h"
#include "ovmsgeng/segmentname.h"

namespace {

using peer::Child;
using peer::CRecorder;

// A flood group is whole when both counters and the text agree. A store
// that holds none of a flood's items yet (the first flood killed before its
// first send) is whole too.
bool Whole(const COvfDataGroup& g) {
    if (g.GetIndex(peer::kCountA) < 0 && g.GetIndex(peer::kCountB) < 0 &&
        g.GetIndex(peer::kText) < 0) {
        return true;
    }
    int n = g[peer::kCountA].Get_int();
    return g[peer::kCountB].Get_int() == n &&
           std::string(g[peer::kText].Get_string()) == "count " + std::to_string(n);
}

TEST(Crash, SenderKilledWhileSendingNeitherStallsNorCorruptsTheChannel) {
    std::string channel = peer::TestChannel();
    CRecorder watcher, other;
    std::atomic<int> broken{0}, floods{0};
    watcher.m_onReceive = [&](const COvfDataGroup& g) {
        if (g.GetIndex(peer::kCountA) >= 0) {
            ++floods;
            broken += Whole(g) ? 0 : 1;
        }
    };
    ASSERT_TRUE(watcher.Join(channel));
    ASSERT_TRUE(other.Join(channel));

    std::string name = OvLMsgSegmentName(channel.c_str());
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    void* map = mmap(nullptr, sizeof(ovmsgeng::ChannelHeader), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(map, MAP_FAILED);
    const auto* header = static_cast<const ovmsgeng::ChannelHeader*>(map);

    unsigned seed = static_cast<unsigned>(std::random_device{}());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Kill at random moments until the repair path has run a few times.
    int round = 0;
    for (; round < 150 && (round < 8 || header->repairs.load() < 6); ++round) {
        Child flood({"flood", channel, std::to_string(round + 1)});
        ASSERT_EQ(flood.ReadLine(), "ready");
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 5000));
        flood.Kill(SIGKILL);
        flood.Wait();

        // Within the bound of one wait, the others still talk.
        COvfDataGroup ping;
        ping.Add(round, peer::kPing);
        ASSERT_EQ(other.SendMsg(ping, 0), 1);
        ASSERT_TRUE(watcher.WaitUntil(
            [&](const COvfDataGroup& g) {
                return g.GetIndex(peer::kPing) >= 0 && g[peer::kPing].Get_int() == round;
            },
            2000))
            << "round " << round;

        COvfDataGroup stored;
        ASSERT_EQ(watcher.GetData(stored), 1);
        EXPECT_TRUE(Whole(stored))
            << "round " << round << ": A " << stored[peer::kCountA].Get_int() << " B "
            << stored[peer::kCountB].Get_int() << " text " << stored[peer::kText].Get_string();
    }
    std::printf("%d kills, %u repairs, %d flood groups seen\n", round, header->repairs.load(),
                floods.load());
    EXPECT_GE(header->repairs.load(), 1u);
    EXPECT_GT(floods.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    munmap(map, sizeof(ovmsgeng::ChannelHeader));
}

// The last member standing before the next joins: killed (its process gone)
// or only stopped (still a member).
enum class Last { kKilled, kStopped };

class AllGone : public ::testing::TestWithParam<Last> {};

TEST_P(AllGone, ChannelStartsEmptyOnlyWhenNoMemberIsLeft) {
    std::string channel = peer::TestChannel();
    Child a({"echo", channel, "1"}), b({"echo", channel, "2"});
    ASSERT_EQ(a.ReadLine(), "ready");
    ASSERT_EQ(b.ReadLine(), "ready");
    {
        // A crisis that was on when the members died.
        CRecorder early;
        ASSERT_TRUE(early.Join(channel));
        COvfDataGroup ping;
        ping.Add(1058, peer::kPing);
        ASSERT_EQ(early.SendMsg(ping, 0), 1);
        ASSERT_TRUE(early.WaitFor(2));
    }  // leaves cleanly; the peers keep the channel
    a.Kill(SIGKILL);
    a.Wait();
    if (GetParam() == Last::kKilled) {
        b.Kill(SIGKILL);
        b.Wait();
    } else {
        b.Kill(SIGSTOP);
        ASSERT_TRUE(b.WaitStopped());
    }

    CRecorder next;
    ASSERT_TRUE(next.Join(channel));
    COvfDataGroup stored;
    ASSERT_EQ(next.GetData(stored), 1);
    if (GetParam() == Last::kKilled) {
        EXPECT_EQ(stored.GetSize(), 0) << "item " << stored.GetID(0) << " survived";
    } else {
        EXPECT_EQ(stored[peer::kPing].Get_int(), 1058);
        EXPECT_EQ(stored[peer::kPong].Get_int(), 1058);
    }
    // Either way the channel carries groups.
    CRecorder other;
    ASSERT_TRUE(other.Join(channel));
    COvfDataGroup group;
    group.Add(5, peer::kCountA);
    ASSERT_EQ(next.SendMsg(group, 0), 1);
    EXPECT_TRUE(other.WaitFor(1));
    if (GetParam() == Last::kStopped) {
        b.Kill(SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, AllGone, ::testing::Values(Last::kKilled, Last::kStopped),
                         [](const ::testing::TestParamInfo<Last>& info) {
                             return info.param == Last::kKilled ? "AllKilled" : "OneStopped";
                         });

}  // namespace
