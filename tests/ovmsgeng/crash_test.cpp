// Guards the channel against a member killed in the middle of sending: the
// others go on sending and receiving, and the store never shows part of a
// group, because the next holder of the mutex repairs what the dead one left.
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

// A flood group is whole when both counters and the text agree.
bool Whole(const COvfDataGroup& g) {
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

}  // namespace
