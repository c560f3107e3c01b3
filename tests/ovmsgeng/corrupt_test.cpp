// Guards senders and receivers against header counters out of range (a
// stray write, a broken build): every counter is checked against the layout
// before use and repaired, so that no sender writes past the mapping or
// loops for ever under the lock, and the channel carries groups again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "contracts/ovlmsg.h"
#include "ovmsgeng/channellayout.h"
#include "ovmsgeng/peer.h"
#include "ovmsgeng/recorder.h"
#include "ovmsgeng/segmentname.h"
#include "support/capturedstderr.h"

namespace {

using ovmsgeng::ChannelHeader;
using peer::Child;
using peer::CRecorder;

struct Damage {
    const char* name;
    std::function<void(ChannelHeader&)> apply;
};

class CorruptHeader : public ::testing::TestWithParam<Damage> {};

TEST_P(CorruptHeader, IsRepairedBeforeTheNextSenderUsesIt) {
    std::string channel = peer::TestChannel();
    CRecorder receiver;
    ASSERT_TRUE(receiver.Join(channel));
    COvfDataGroup before;
    before.Add("kept", peer::kText);
    ASSERT_EQ(receiver.SendMsg(before, 0), 1);

    int fd = shm_open(OvLMsgSegmentName(channel.c_str()).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    void* map = mmap(nullptr, sizeof(ChannelHeader), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(map, MAP_FAILED);
    CapturedStderr ownLog;
    GetParam().apply(*static_cast<ChannelHeader*>(map));

    // The sender runs in a process of its own: one that crashes or spins
    // under the lock is seen, and killed, instead of hanging the test.
    std::string log;
    for (int ping : {7, 8}) {
        Child sender({"send", channel, std::to_string(ping)});
        EXPECT_EQ(sender.ReadLine(20000), "sent 1") << "ping " << ping;
        EXPECT_EQ(sender.WaitWithin(20000), 0) << "ping " << ping;
        log += sender.ReadErrors();
        EXPECT_TRUE(receiver.WaitUntil([ping](const COvfDataGroup& g) {
            return g[peer::kPing].Get_int() == ping;
        })) << "ping "
            << ping;
    }
    COvfDataGroup stored;
    ASSERT_EQ(receiver.GetData(stored), 1);
    EXPECT_EQ(stored[peer::kPing].Get_int(), 8);
    EXPECT_STREQ(stored[peer::kText].Get_string(), "kept");
    munmap(map, sizeof(ChannelHeader));
    // The first to take the lock (a sender, or the receiver's engine thread
    // finding a group pending) found the damage and said so at error level.
    ownLog.Restore();
    log += ownLog.Text();
    EXPECT_NE(log.find("counters out of range"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Counters, CorruptHeader,
    ::testing::Values(
        // Wraps when a group's length is added: the copy would go far past
        // the end of the mapping.
        Damage{"WriteOffsetNearTheTopOfItsRange",
               [](ChannelHeader& h) { h.writeOffset.store(0xFFFFFFF0u); }},
        Damage{"WriteOffsetPastTheRing",
               [](ChannelHeader& h) { h.writeOffset.store(ovmsgeng::kRingBytes + 1); }},
        // The sender would walk from oldest up to published dropping groups.
        Damage{"PublishedNearTheTopOfItsRange",
               [](ChannelHeader& h) { h.published.store(UINT64_MAX - 3); }},
        Damage{"OldestPastPublished",
               [](ChannelHeader& h) { h.oldest.store(h.published.load() + 5000); }},
        Damage{"OldestZero", [](ChannelHeader& h) { h.oldest.store(0); }},
        Damage{"PendingWithNoSenderInside", [](ChannelHeader& h) { h.pending.store(123456); }},
        // Every new id would be refused for want of room.
        Damage{"StoreUsedBeyondTheSlots", [](ChannelHeader& h) { h.storeUsed.store(0xFFFFFFFFu); }},
        // Readers would visit slots that hold nothing, and new ids would
        // find no free slot where these stand.
        Damage{"StoreBitsOfEmptySlots",
               [](ChannelHeader& h) {
                   for (auto& word : h.storeBits) {
                       word.store(~std::uint64_t{0});
                   }
               }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

}  // namespace
