// Guards what the engine refuses: a channel the user may not open, a segment
// of another layout, groups and items too large for it, a store without room,
// and calls out of order; each refusal is 0 and leaves nothing half done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "contracts/ovlmsg.h"
#include "ovmsgeng/channellayout.h"
#include "ovmsgeng/peer.h"
#include "ovmsgeng/recorder.h"
#include "ovmsgeng/segmentname.h"

namespace {

using peer::Child;
using peer::CRecorder;

constexpr int kNobody = 65534;

TEST(Access, UserWithoutAccessIsRefusedWithPermissionDenied) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the helper as another user";
    }
    std::string channel = peer::TestChannel();
    CRecorder owner;  // creates the segment, owned by root, mode 0600 or 0660
    ASSERT_TRUE(owner.Join(channel));

    Child allowed({"open", channel});
    EXPECT_EQ(allowed.ReadLine(), "joined");
    EXPECT_EQ(allowed.Wait(), 0);

    Child other({"open", channel, std::to_string(kNobody)});
    EXPECT_EQ(other.ReadLine(), "refused");
    EXPECT_NE(other.ReadErrors().find("Permission denied"), std::string::npos);
    EXPECT_EQ(other.Wait(), 1);

    // The refused user changed nothing: the owner still sends.
    COvfDataGroup group;
    group.Add(1, peer::kCountA);
    EXPECT_EQ(owner.SendMsg(group, 0), 1);
}

TEST(Access, SegmentPreparedByAnotherUserIsNeverJoined) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to prepare an object as another user";
    }
    // A local user outside the group creates the name before any member
    // does, open to all, and keeps it open to read and write what members
    // would put there (settings, command lines the service runs).
    constexpr uid_t kStranger = 4321;
    std::string channel = peer::TestChannel();
    std::string name = OvLMsgSegmentName(channel.c_str());
    int squat = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(squat, 0);
    ASSERT_EQ(fchown(squat, kStranger, kStranger), 0);
    ASSERT_EQ(fchmod(squat, 0666), 0);

    // Another user does not join it.
    Child other({"open", channel, std::to_string(kNobody)});
    EXPECT_EQ(other.ReadLine(), "refused");
    EXPECT_EQ(other.Wait(), 1);

    // Root (the service) neither joins it nor is kept off its own channel:
    // it removes the name and creates the channel afresh.
    CRecorder owner;
    ASSERT_TRUE(owner.Join(channel));
    struct stat squatted {
    }, joined{};
    ASSERT_EQ(fstat(squat, &squatted), 0);
    ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &joined), 0);
    EXPECT_NE(squatted.st_ino, joined.st_ino);
    EXPECT_EQ(squatted.st_size, 0);  // nothing of the channel ever went there
    EXPECT_EQ(joined.st_uid, 0u);
    EXPECT_EQ(joined.st_mode & 0007, 0u);
    close(squat);
}

// Writes a segment under the channel's name the way a foreign program or
// another build might have left it.
struct Foreign {
    const char* name;
    std::size_t size;
    std::function<void(BYTE*)> fill;
};

class ForeignTest : public ::testing::TestWithParam<Foreign> {};

TEST_P(ForeignTest, IsRefusedWithoutBeingTouched) {
    const Foreign& f = GetParam();
    std::string channel = peer::TestChannel();
    std::string name = OvLMsgSegmentName(channel.c_str());
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(f.size)), 0);
    auto* bytes =
        static_cast<BYTE*>(mmap(nullptr, f.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(bytes, MAP_FAILED);
    f.fill(bytes);
    std::vector<BYTE> before(bytes, bytes + 4096);

    COvLMsg member;
    EXPECT_EQ(member.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 0);
    COvfDataGroup group;
    group.Add(1, peer::kCountA);
    EXPECT_EQ(member.SendMsg(group, 0), 0);
    EXPECT_EQ(std::memcmp(before.data(), bytes, before.size()), 0);
    EXPECT_EQ(access(("/dev/shm" + name).c_str(), F_OK), 0);  // still there

    munmap(bytes, f.size);
    close(fd);
    shm_unlink(name.c_str());
}

void FillHeader(BYTE* bytes, std::uint64_t magic, std::uint32_t version) {
    auto* header = reinterpret_cast<ovmsgeng::ChannelHeader*>(bytes);
    header->layoutVersion = version;
    header->headerBytes = sizeof(ovmsgeng::ChannelHeader);
    header->totalBytes = sizeof(ovmsgeng::ChannelLayout);
    header->storeSlots = ovmsgeng::kStoreSlots;
    header->slotDataBytes = ovmsgeng::kSlotDataBytes;
    header->ringEntries = ovmsgeng::kRingEntries;
    header->ringBytes = ovmsgeng::kRingBytes;
    header->magic.store(magic);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, ForeignTest,
    ::testing::Values(
        Foreign{"SmallerObject", 4096, [](BYTE* b) { std::memset(b, 0xA5, 4096); }},
        Foreign{"OurSizeOtherMagic", sizeof(ovmsgeng::ChannelLayout),
                [](BYTE* b) { FillHeader(b, 0x1122334455667788ull, ovmsgeng::kLayoutVersion); }},
        Foreign{"OurMagicOtherVersion", sizeof(ovmsgeng::ChannelLayout),
                [](BYTE* b) { FillHeader(b, ovmsgeng::kMagic, ovmsgeng::kLayoutVersion + 1); }}),
    [](const ::testing::TestParamInfo<Foreign>& info) { return info.param.name; });

class Refusal : public ::testing::Test {
protected:
    void SetUp() override {
        std::string channel = peer::TestChannel();
        ASSERT_TRUE(m_sender.Join(channel));
        ASSERT_TRUE(m_receiver.Join(channel));
    }
    // Sends group, expecting a refusal that neither stores nor delivers.
    void ExpectRefused(const COvfDataGroup& group) {
        EXPECT_EQ(m_sender.SendMsg(group, 0), 0);
        COvfDataGroup stored;
        ASSERT_EQ(m_receiver.GetData(stored), 1);
        EXPECT_EQ(stored.GetSize(), 0);
        // A group sent afterwards is the first one the receiver gets.
        COvfDataGroup marker;
        marker.Add(1, peer::kClose);
        ASSERT_EQ(m_sender.SendMsg(marker, 0), 1);
        ASSERT_TRUE(m_receiver.WaitFor(1));
        EXPECT_EQ(m_receiver.Groups()[0].GetIndex(peer::kClose), 0);
    }
    CRecorder m_sender, m_receiver;
};

TEST_F(Refusal, GroupLargerThanTheRingAllowsStoresNothing) {
    COvfDataGroup group;
    group.Add(1, peer::kCountA);
    std::string value(ovmsgeng::kMaxValueBytes, 'x');
    while (group.EncodedSize() <= ovmsgeng::kMaxGroupBytes) {
        group.Add(value.c_str(), peer::kText);
    }
    ExpectRefused(group);
}

TEST_F(Refusal, ItemLargerThanAStoreSlotStoresNothing) {
    COvfDataGroup group;
    group.Add(1, peer::kCountA);
    std::string value(ovmsgeng::kMaxValueBytes + 1, 'x');
    group.Add(value.c_str(), peer::kText);
    ExpectRefused(group);

    // The largest value still fits.
    COvfDataGroup fits;
    value.pop_back();
    fits.Add(value.c_str(), peer::kText);
    EXPECT_EQ(m_sender.SendMsg(fits, 0), 1);
    COvfDataGroup stored;
    ASSERT_EQ(m_receiver.GetData(stored), 1);
    EXPECT_EQ(std::string(stored[peer::kText].Get_string()), value);
}

TEST_F(Refusal, GroupWithMoreNewIdsThanTheStoreHoldsStoresNothing) {
    COvfDataGroup group;
    for (UINT id = 1; id <= ovmsgeng::kStoreSlots + 1; ++id) {
        group.Add(static_cast<int>(id), id);
    }
    ExpectRefused(group);
}

TEST(RefusalOrder, CallsOutOfOrderAreRefused) {
    COvLMsg member;
    COvfDataGroup group;
    group.Add(1, peer::kCountA);
    EXPECT_EQ(member.SendMsg(group, 0), 0);  // not joined
    EXPECT_EQ(member.GetData(group), 0);
    EXPECT_EQ(group.GetSize(), 0);
    EXPECT_EQ(member.InitEngine("", CUIntArray(), nullptr, 0, 1024, 128), 0);
    EXPECT_EQ(member.InitEngine(nullptr, CUIntArray(), nullptr, 0, 1024, 128), 0);
    std::string channel = peer::TestChannel();
    ASSERT_EQ(member.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
    EXPECT_EQ(member.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 0);
    member.LeaveEngine();
    member.LeaveEngine();
    EXPECT_EQ(member.SendMsg(group, 0), 0);
    // A member may join again after leaving.
    EXPECT_EQ(member.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
}

}  // namespace
