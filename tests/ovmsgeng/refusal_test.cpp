// Guards what the engine refuses: a channel the user may not open, anything
// another user planted under the channel's name (which root takes back at
// once, even from a user who holds it locked or makes it again and again), a
// segment of another layout that members still use (one that no member uses
// any more is taken over), groups and items too large for it, a store without
// room, and calls out of order; each refusal is 0 and leaves nothing half
// done.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ovapi/sharedaccess.h"
#include "support/stranger.h"
#include "support/tempdir.h"

#include "contracts/ovlmsg.h"
#include "ovmsgeng/channellayout.h"
#include "ovmsgeng/peer.h"
#include "ovmsgeng/recorder.h"
#include "ovmsgeng/segmentname.h"
#include "support/eventually.h"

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

// What an unprivileged user can put under the channel's name in /dev/shm
// before the service starts, made at path by a process running as that user.
struct Squat {
    const char* name;
    std::function<bool(const std::string& path, const std::string& target)> make;
};

bool MakeSocket(const std::string& path) {
    // Bound under a short name (socket addresses hold about 100 bytes), then
    // moved to the channel's.
    std::string shortPath = "/dev/shm/aw-sock-" + std::to_string(getpid());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, shortPath.c_str(), sizeof address.sun_path - 1);
    return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           rename(shortPath.c_str(), path.c_str()) == 0;
}

class SquatTest : public ::testing::TestWithParam<Squat> {};

TEST_P(SquatTest, OtherUsersAreRefusedAndRootTakesTheNameBack) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    std::string channel = peer::TestChannel();
    std::string path = "/dev/shm" + OvLMsgSegmentName(channel.c_str());
    TempDir dir("squat");
    std::string target = dir.file("target");
    const std::string kTargetText = "not to be touched\n";
    WriteText(target, kTargetText);
    chmod(dir.path().c_str(), 0755);

    pid_t squatter = fork();
    if (squatter == 0) {
        bool made = setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
                    setresuid(kNobody, kNobody, kNobody) == 0 && GetParam().make(path, target);
        _exit(made ? 0 : 1);
    }
    int status = -1;
    waitpid(squatter, &status, 0);
    ASSERT_EQ(status, 0) << "could not plant the object as uid " << kNobody;
    struct stat planted {};
    ASSERT_EQ(lstat(path.c_str(), &planted), 0);
    ASSERT_EQ(planted.st_uid, static_cast<uid_t>(kNobody));

    // Another user who is not root stays out and leaves the object alone.
    Child other({"open", channel, std::to_string(kNobody - 1)});
    EXPECT_EQ(other.ReadLine(), "refused");
    EXPECT_EQ(other.Wait(), 1);
    struct stat still {};
    ASSERT_EQ(lstat(path.c_str(), &still), 0);
    EXPECT_EQ(still.st_ino, planted.st_ino);

    // Root joins a channel of its own under the name, through nothing the
    // user made, and members talk over it.
    CRecorder owner;
    ASSERT_TRUE(owner.Join(channel));
    struct stat joined {};
    ASSERT_EQ(lstat(path.c_str(), &joined), 0);
    EXPECT_TRUE(S_ISREG(joined.st_mode));
    EXPECT_NE(joined.st_ino, planted.st_ino);
    EXPECT_EQ(joined.st_uid, 0u);
    EXPECT_EQ(joined.st_mode & 0007, 0u);
    EXPECT_EQ(ReadText(target), kTargetText);
    Child echo({"echo", channel, "1"});
    ASSERT_EQ(echo.ReadLine(), "ready");
    COvfDataGroup ping;
    ping.Add(1, peer::kPing);
    ASSERT_EQ(owner.SendMsg(ping, 0), 1);
    EXPECT_TRUE(
        owner.WaitUntil([](const COvfDataGroup& g) { return g[peer::kPong].Get_int() == 1; }));

    // A directory with the user's files in it is moved aside, not emptied.
    std::string base = path.substr(path.rfind('/') + 1) + ".squatted.";
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        if (entry.path().filename().string().rfind(base, 0) == 0) {
            ++aside;
            EXPECT_TRUE(std::filesystem::exists(entry.path() / "file"));
            std::filesystem::remove_all(entry.path());
        }
    }
    EXPECT_EQ(aside, std::string(GetParam().name) == "DirectoryWithFiles" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, SquatTest,
    ::testing::Values(
        Squat{"SymbolicLinkToAFile",
              [](const std::string& p, const std::string& t) {
                  return symlink(t.c_str(), p.c_str()) == 0;
              }},
        Squat{"DanglingSymbolicLink",
              [](const std::string& p, const std::string& t) {
                  return symlink((t + ".none").c_str(), p.c_str()) == 0;
              }},
        Squat{"EmptyDirectory",
              [](const std::string& p, const std::string&) { return mkdir(p.c_str(), 0777) == 0; }},
        Squat{"DirectoryWithFiles",
              [](const std::string& p, const std::string&) {
                  return mkdir(p.c_str(), 0777) == 0 &&
                         close(open((p + "/file").c_str(), O_WRONLY | O_CREAT, 0666)) == 0;
              }},
        Squat{"NamedPipe", [](const std::string& p,
                              const std::string&) { return mkfifo(p.c_str(), 0666) == 0; }},
        Squat{"Socket", [](const std::string& p, const std::string&) { return MakeSocket(p); }},
        Squat{"FileOpenToAll",
              [](const std::string& p, const std::string&) {
                  int fd = open(p.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                  return fd >= 0 && fchmod(fd, 0666) == 0 && close(fd) == 0;
              }}),
    [](const ::testing::TestParamInfo<Squat>& info) { return info.param.name; });

// The owner of what stands at path now, or -1 when nothing does.
long OwnerOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_uid) : -1;
}

TEST(StrangerSquat, AFileHeldUnderAnOpenFileLockIsTakenBackWithoutWaitingOnIt) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    // The lock that members take while they set a channel up: held by its
    // maker, it kept the service waiting until it gave up on the channel.
    const std::string channel = peer::TestChannel();
    const std::string path = "/dev/shm" + OvLMsgSegmentName(channel.c_str());
    Stranger squatter([&]() -> std::string {
        // Open to all, so that whoever comes next can open it and meet the lock.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || fchmod(fd, 0666) != 0) {
            return "cannot create";
        }
        return LockFileByte(fd, 0, F_WRLCK, false) ? "" : "cannot lock";
    });
    ASSERT_EQ(squatter.said(), "");
    ASSERT_EQ(OwnerOf(path), kNobody);

    // A member who is not root stays out, and says why rather than that a
    // creator did not finish.
    Child other({"open", channel, std::to_string(kNobody - 1)});
    EXPECT_EQ(other.ReadLine(), "refused");
    const std::string said = other.ReadErrors();
    EXPECT_NE(said.find("stands under its name"), std::string::npos) << said;
    EXPECT_EQ(said.find("did not finish"), std::string::npos) << said;
    EXPECT_EQ(other.Wait(), 1);

    CRecorder owner;
    ASSERT_TRUE(owner.Join(channel));
    EXPECT_EQ(OwnerOf(path), 0);
    Child echo({"echo", channel, "1"});
    ASSERT_EQ(echo.ReadLine(), "ready");
    COvfDataGroup ping;
    ping.Add(1, peer::kPing);
    ASSERT_EQ(owner.SendMsg(ping, 0), 1);
    EXPECT_TRUE(
        owner.WaitUntil([](const COvfDataGroup& g) { return g[peer::kPong].Get_int() == 1; }));
}

TEST(StrangerSquat, ALoopThatMakesTheNameAsSoonAsItIsFreeNeverKeepsRootOff) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    // Each time the service stops, its channel goes with it; the loop makes
    // the name again within half a millisecond and locks what it made, and
    // the service that starts next must still join a channel of its own.
    const std::string channel = peer::TestChannel();
    const std::string path = "/dev/shm" + OvLMsgSegmentName(channel.c_str());
    Stranger squatter([&]() -> std::string {
        pid_t loop = fork();
        if (loop == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;) {
                int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    LockFileByte(fd, 0, F_WRLCK, false);  // kept open, and locked
                }
                usleep(500);
            }
        }
        return loop > 0 ? "" : "no loop";
    });
    ASSERT_EQ(squatter.said(), "");
    for (int restart = 0; restart < 20; ++restart) {
        ASSERT_TRUE(awtest::Eventually([&] { return OwnerOf(path) == kNobody; }, 2000))
            << "the loop holds the name before start " << restart;
        {
            CRecorder service;
            ASSERT_TRUE(service.Join(channel)) << "start " << restart;
            EXPECT_EQ(OwnerOf(path), 0) << "start " << restart;
        }
        EXPECT_NE(OwnerOf(path), 0) << "the channel went with its last member";
    }
    squatter.Leave();
    unlink(path.c_str());
}

// Writes a segment under the channel's name the way a foreign program or
// another build might have left it.
struct Foreign {
    const char* name;
    std::size_t size;
    std::function<void(BYTE*)> fill;
};

class ForeignTest : public ::testing::TestWithParam<Foreign> {
protected:
    void SetUp() override {
        const Foreign& f = GetParam();
        m_channel = peer::TestChannel();
        m_name = OvLMsgSegmentName(m_channel.c_str());
        m_fd = shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(m_fd, 0);
        ASSERT_EQ(ftruncate(m_fd, static_cast<off_t>(f.size)), 0);
        m_bytes =
            static_cast<BYTE*>(mmap(nullptr, f.size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0));
        ASSERT_NE(m_bytes, MAP_FAILED);
        f.fill(m_bytes);
    }
    void TearDown() override {
        if (m_bytes != nullptr && m_bytes != MAP_FAILED) {
            munmap(m_bytes, GetParam().size);
        }
        if (m_fd >= 0) {
            close(m_fd);
        }
        shm_unlink(m_name.c_str());
    }
    std::string m_channel, m_name;
    int m_fd = -1;
    BYTE* m_bytes = nullptr;
};

TEST_P(ForeignTest, IsRefusedWithoutBeingTouchedWhileAMemberUsesIt) {
    // Members of every build hold a shared lock on byte 1 while joined.
    ASSERT_TRUE(LockFileByte(m_fd, 1, F_RDLCK, false));
    std::vector<BYTE> before(m_bytes, m_bytes + 4096);

    COvLMsg member;
    EXPECT_EQ(member.InitEngine(m_channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 0);
    COvfDataGroup group;
    group.Add(1, peer::kCountA);
    EXPECT_EQ(member.SendMsg(group, 0), 0);
    EXPECT_EQ(std::memcmp(before.data(), m_bytes, before.size()), 0);
    EXPECT_EQ(access(("/dev/shm" + m_name).c_str(), F_OK), 0);  // still there
}

TEST_P(ForeignTest, IsTakenOverWhenNoMemberIsLeft) {
    // Left by members of an older build that all ended without leaving: the
    // service must not stay off its channel until the machine restarts.
    CRecorder first, second;
    ASSERT_TRUE(first.Join(m_channel));
    ASSERT_TRUE(second.Join(m_channel));
    COvfDataGroup group;
    group.Add(1, peer::kCountA);
    ASSERT_EQ(first.SendMsg(group, 0), 1);
    EXPECT_TRUE(second.WaitFor(1));
    COvfDataGroup stored;
    ASSERT_EQ(second.GetData(stored), 1);
    EXPECT_EQ(stored.GetSize(), 1);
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
