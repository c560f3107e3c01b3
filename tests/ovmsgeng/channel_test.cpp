// Guards delivery on a channel: groups reach every other member, in other
// processes and in the same one, never the sender; the store keeps one latest
// value per id and is already up to date when receivers handle a group; an
// idle member sleeps until a group comes, and a clean leave is prompt and
// logs nothing at error level.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "contracts/ovlmsg.h"
#include "ovmsgeng/channellayout.h"
#include "ovmsgeng/peer.h"
#include "ovmsgeng/recorder.h"
#include "ovmsgeng/segmentname.h"

namespace {

using peer::Child;
using peer::CRecorder;

// How many mappings of the channel's segment this process has.
int Mappings(const std::string& segment) {
    std::ifstream maps("/proc/self/maps");
    const std::string path = "/dev/shm" + segment;
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        count += line.size() >= path.size() &&
                         line.compare(line.size() - path.size(), path.size(), path) == 0
                     ? 1
                     : 0;
    }
    return count;
}

COvfDataGroup Ping(int value) {
    COvfDataGroup group;
    group.Add(value, peer::kPing);
    return group;
}

TEST(Channel, GroupsTravelBetweenSeveralProcesses) {
    std::string channel = peer::TestChannel();
    CRecorder self;
    ASSERT_TRUE(self.Join(channel));
    std::vector<std::unique_ptr<Child>> peers;
    for (int i = 1; i <= 3; ++i) {
        peers.push_back(
            std::make_unique<Child>(std::vector<std::string>{"echo", channel, std::to_string(i)}));
        ASSERT_EQ(peers.back()->ReadLine(), "ready");
    }
    constexpr int kRounds = 20;
    for (int round = 1; round <= kRounds; ++round) {
        ASSERT_EQ(self.SendMsg(Ping(round), 0), 1);
        std::set<int> answered;
        ASSERT_TRUE(self.WaitUntil([&](const COvfDataGroup& g) {
            if (g[peer::kPong].Get_int() == round) {
                answered.insert(g[peer::kPeer].Get_int());
            }
            return answered.size() == 3;
        })) << "round "
            << round;
    }
    for (auto& p : peers) {
        p->CloseInput();
        EXPECT_EQ(p->Wait(), 0);
        // A peer prints a line only when it got its own group back.
        EXPECT_EQ(p->ReadLine(100), "");
        // Error-level lines reach standard error by default: a clean leave
        // writes none.
        EXPECT_EQ(p->ReadErrors(), "");
    }
    // Only the peers' answers came back, never our own pings.
    for (const COvfDataGroup& g : self.Groups()) {
        EXPECT_LT(g.GetIndex(peer::kPing), 0);
    }
    EXPECT_EQ(self.Groups().size(), 3u * kRounds);
}

TEST(Channel, MembersOfOneProcessAreOthersButTheSenderGetsNothingBack) {
    std::string channel = peer::TestChannel();
    CRecorder a, b, c;
    ASSERT_TRUE(a.Join(channel));
    ASSERT_TRUE(b.Join(channel));
    ASSERT_TRUE(c.Join(channel));
    constexpr int kGroups = 300;
    for (int i = 0; i < kGroups; ++i) {
        ASSERT_EQ(a.SendMsg(Ping(i), 7), 1);
    }
    ASSERT_EQ(b.SendMsg(Ping(-1), 0), 1);
    ASSERT_TRUE(b.WaitFor(kGroups));
    ASSERT_TRUE(c.WaitFor(kGroups + 1));
    ASSERT_TRUE(a.WaitFor(1));
    std::vector<COvfDataGroup> atB = b.Groups();
    ASSERT_EQ(atB.size(), static_cast<std::size_t>(kGroups));
    for (int i = 0; i < kGroups; ++i) {
        EXPECT_EQ(atB[static_cast<std::size_t>(i)][peer::kPing].Get_int(), i);  // in order
    }
    EXPECT_EQ(c.Groups().size(), static_cast<std::size_t>(kGroups + 1));
    std::vector<COvfDataGroup> atA = a.Groups();
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(atA[0][peer::kPing].Get_int(), -1);
}

// Workers of a program send on its member while its owner leaves the
// channel: every send either goes out or returns 0, and none touches the
// member after it is gone (the sanitizer build sees such a use).
TEST(Channel, SendersOnOtherThreadsMeetALeaveSafely) {
    std::string channel = peer::TestChannel();
    CRecorder other;
    ASSERT_TRUE(other.Join(channel));
    for (int round = 0; round < 20; ++round) {
        auto leaving = std::make_unique<CRecorder>();
        ASSERT_TRUE(leaving->Join(channel));
        std::atomic<bool> go{true};
        std::atomic<int> sent{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([&] {
                COvfDataGroup g;
                while (go.load()) {
                    sent += leaving->SendMsg(Ping(round), 0);
                    leaving->GetData(g);
                }
            });
        }
        while (sent.load() < 50) {
            std::this_thread::yield();
        }
        leaving->LeaveEngine();
        EXPECT_EQ(leaving->SendMsg(Ping(round), 0), 0);
        go = false;
        for (std::thread& t : workers) {
            t.join();
        }
    }
}

TEST(Channel, ClosingItemPlacedLastFindsTheGroupsValuesStored) {
    std::string channel = peer::TestChannel();
    CRecorder self;
    std::atomic<int> checked{0}, mismatched{0};
    self.m_onReceive = [&](const COvfDataGroup& group) {
        if (group.GetIndex(peer::kClose) != group.GetSize() - 1) {
            return;
        }
        COvfDataGroup stored;
        if (self.GetData(stored) != 1 || !(stored[peer::kPong] == group[peer::kPong]) ||
            !(stored[peer::kText] == group[peer::kText])) {
            ++mismatched;
        }
        ++checked;
    };
    ASSERT_TRUE(self.Join(channel));
    Child echo({"echo", channel, "1"});
    ASSERT_EQ(echo.ReadLine(), "ready");
    for (int round = 1; round <= 50; ++round) {
        ASSERT_EQ(self.SendMsg(Ping(round), 0), 1);
        ASSERT_TRUE(self.WaitFor(static_cast<std::size_t>(round)));
    }
    EXPECT_EQ(checked.load(), 50);
    EXPECT_EQ(mismatched.load(), 0);
}

TEST(Channel, StoreKeepsOneLatestValuePerIdForNewMembersToo) {
    std::string channel = peer::TestChannel();
    CRecorder sender;
    ASSERT_TRUE(sender.Join(channel));
    COvfDataGroup first;
    first.Add(1, peer::kCountA);
    first.Add("kept", peer::kText);
    ASSERT_EQ(sender.SendMsg(first, 0), 1);
    COvfDataGroup second;
    second.Add(2, peer::kCountA);
    second.Add(3, peer::kCountB);
    second.Add(4, peer::kCountB);  // the later item of one group wins
    ASSERT_EQ(sender.SendMsg(second, 0), 1);

    CRecorder late;
    ASSERT_TRUE(late.Join(channel));
    COvfDataGroup stored;
    ASSERT_EQ(late.GetData(stored), 1);
    ASSERT_EQ(stored.GetSize(), 3);
    // One item per id, by rising id.
    EXPECT_EQ(stored.GetID(0), peer::kText);
    EXPECT_EQ(stored.GetID(1), peer::kCountA);
    EXPECT_EQ(stored.GetID(2), peer::kCountB);
    EXPECT_EQ(stored[peer::kCountA].Get_int(), 2);
    EXPECT_EQ(stored[peer::kCountB].Get_int(), 4);
    EXPECT_STREQ(stored[peer::kText].Get_string(), "kept");
    EXPECT_EQ(stored[peer::kText].GetKind(), COvfData::kString);
    // Joining later does not replay earlier groups.
    EXPECT_FALSE(late.WaitFor(1, 100));
}

TEST(Channel, StoreFindsIdsThatShareASlotAndFillsEveryOne) {
    // The store places an id by its low bits: ids 4096 apart meet in one
    // slot and probe on, and a family of consecutive ids fills a run.
    std::string channel = peer::TestChannel();
    CRecorder sender, late;
    ASSERT_TRUE(sender.Join(channel));
    const UINT kSlots = ovmsgeng::kStoreSlots;
    const std::vector<UINT> meeting = {5, 5 + kSlots, 5 + 2 * kSlots,
                                       6, kSlots - 1, 2 * kSlots - 1};
    COvfDataGroup group;
    for (UINT id : meeting) {
        group.Add(static_cast<int>(id), id);
    }
    ASSERT_EQ(sender.SendMsg(group, 0), 1);
    COvfDataGroup family;
    for (UINT id = 1024; id < 1024 + 600; ++id) {
        family.Add(static_cast<int>(id * 3), id);
    }
    ASSERT_EQ(sender.SendMsg(family, 0), 1);
    COvfDataGroup update;
    update.Add(-1, 5 + kSlots);  // found again past the slot it shares
    ASSERT_EQ(sender.SendMsg(update, 0), 1);

    ASSERT_TRUE(late.Join(channel));
    COvfDataGroup stored;
    ASSERT_EQ(late.GetData(stored), 1);
    ASSERT_EQ(stored.GetSize(), static_cast<int>(meeting.size()) + 600);
    for (UINT id : meeting) {
        ASSERT_GE(stored.GetIndex(id), 0) << id;
        EXPECT_EQ(stored[id].Get_int(), id == 5 + kSlots ? -1 : static_cast<int>(id)) << id;
    }
    for (UINT id = 1024; id < 1024 + 600; ++id) {
        EXPECT_EQ(stored[id].Get_int(), static_cast<int>(id * 3)) << id;
    }
    for (int i = 1; i < stored.GetSize(); ++i) {
        EXPECT_LT(stored.GetID(i - 1), stored.GetID(i)) << "by rising id";
    }
}

TEST(Channel, ProcessesJoiningAtOnceShareOneChannel) {
    // Started together on a channel nobody has created yet: exactly one of
    // them initialises it, or some would not hear the others.
    std::string channel = peer::TestChannel();
    constexpr int kPeers = 6;
    std::vector<std::unique_ptr<Child>> peers;
    for (int i = 1; i <= kPeers; ++i) {
        peers.push_back(
            std::make_unique<Child>(std::vector<std::string>{"echo", channel, std::to_string(i)}));
    }
    for (auto& p : peers) {
        ASSERT_EQ(p->ReadLine(), "ready");
    }
    CRecorder self;
    ASSERT_TRUE(self.Join(channel));
    ASSERT_EQ(self.SendMsg(Ping(1), 0), 1);
    std::set<int> answered;
    EXPECT_TRUE(self.WaitUntil([&](const COvfDataGroup& g) {
        answered.insert(g[peer::kPeer].Get_int());
        return answered.size() == kPeers;
    }));
}

TEST(Channel, ExceptionInOnReceiveDoesNotSilenceTheMember) {
    std::string channel = peer::TestChannel();
    CRecorder sender, receiver;
    receiver.m_onReceive = [](const COvfDataGroup& g) {
        if (g[peer::kPing].Get_int() == 1) {
            throw std::runtime_error("receiver failed");
        }
    };
    ASSERT_TRUE(sender.Join(channel));
    ASSERT_TRUE(receiver.Join(channel));
    ASSERT_EQ(sender.SendMsg(Ping(1), 0), 1);
    ASSERT_EQ(sender.SendMsg(Ping(2), 0), 1);
    ASSERT_TRUE(receiver.WaitFor(1));
    EXPECT_EQ(receiver.Groups()[0][peer::kPing].Get_int(), 2);
}

// Context switches of one thread of this process: each sleep and wake is one.
long Switches(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    long total = 0;
    std::string line;
    while (std::getline(status, line)) {
        if (line.find("ctxt_switches:") != std::string::npos) {
            total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

std::set<pid_t> Threads() {
    std::set<pid_t> ids;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* e = dir != nullptr ? readdir(dir) : nullptr) {
        if (e->d_name[0] != '.') {
            ids.insert(std::atoi(e->d_name));
        }
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return ids;
}

TEST(Channel, IdleMemberSleepsUntilAGroupComesAndLeavesAtOnce) {
    std::string channel = peer::TestChannel();
    CRecorder sender;
    ASSERT_TRUE(sender.Join(channel));
    std::set<pid_t> before = Threads();
    auto idle = std::make_unique<CRecorder>();
    ASSERT_TRUE(idle->Join(channel));
    std::set<pid_t> added;
    for (pid_t tid : Threads()) {
        if (before.count(tid) == 0) {
            added.insert(tid);
        }
    }
    ASSERT_EQ(added.size(), 1u) << "one engine thread per member";
    pid_t engine = *added.begin();
    ASSERT_EQ(sender.SendMsg(Ping(1), 0), 1);
    ASSERT_TRUE(idle->WaitFor(1));

    // A thread that sleeps until it is woken switches no more, however long
    // it idles; one woken by a timer would switch at every tick. Deliberate
    // waits: the thread goes back to sleep after the delivery, then idles.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    long asleep = Switches(engine);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LE(Switches(engine) - asleep, 1);
    ASSERT_EQ(sender.SendMsg(Ping(2), 0), 1);
    ASSERT_TRUE(idle->WaitFor(2));

    // Leaving wakes the sleeping thread itself: no waiting for the worker
    // thread's 10 s stop bound. A deliberate wait: it is asleep again first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = std::chrono::steady_clock::now();
    idle.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Channel, SegmentIsPrivateToItsGroupAndGoesWithTheLastMember) {
    std::string channel = peer::TestChannel();
    std::string name = OvLMsgSegmentName(channel.c_str());
    EXPECT_EQ(OvLMsgSegmentName("Global\\Amp warden/../x"),
              OvLMsgSegmentName("") + "Global.Amp_warden_.._x");
    mode_t old = umask(0);  // the mode must not depend on the umask
    auto a = std::make_unique<CRecorder>();
    ASSERT_TRUE(a->Join(channel));
    umask(old);
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    struct group* g = getgrnam("ampwarden");
    EXPECT_EQ(st.st_mode & 0777, g != nullptr ? 0660u : 0600u);
    if (g != nullptr) {
        EXPECT_EQ(st.st_gid, g->gr_gid);
    }

    // The members of one process share one mapping of the channel: each
    // mapping costs the process the pages it touches again.
    auto b = std::make_unique<CRecorder>();
    ASSERT_TRUE(b->Join(channel));
    auto c = std::make_unique<CRecorder>();
    ASSERT_TRUE(c->Join(channel));
    EXPECT_EQ(Mappings(name), 1);
    a.reset();
    c.reset();
    EXPECT_EQ(Mappings(name), 1);
    EXPECT_EQ(access(("/dev/shm" + name).c_str(), F_OK), 0);
    b.reset();
    EXPECT_NE(access(("/dev/shm" + name).c_str(), F_OK), 0);
    EXPECT_EQ(Mappings(name), 0);
    // A member that joins afterwards makes the channel afresh.
    CRecorder d;
    ASSERT_TRUE(d.Join(channel));
    EXPECT_EQ(Mappings(name), 1);
}

TEST(Channel, MembersOfOneProcessComingAndGoingAtOnceKeepTheChannelAndItsStore) {
    // The process's view of the channel goes with its last member and is
    // opened again by the next, while other threads of the process join,
    // send and leave on it and another process keeps the channel: no member
    // may find the channel gone or emptied, and every ping is answered.
    std::string channel = peer::TestChannel();
    std::string name = OvLMsgSegmentName(channel.c_str());
    Child echo({"echo", channel, "1"});
    ASSERT_EQ(echo.ReadLine(), "ready");
    constexpr int kThreads = 4;
    constexpr int kRounds = 30;
    std::atomic<int> answered{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int value = t * 1000 + round;
                CRecorder member;
                COvfDataGroup stored;
                // Once the first pong is stored, every later view finds it.
                if (!member.Join(channel) || member.GetData(stored) != 1 ||
                    (round > 0 && stored.GetIndex(peer::kPong) < 0) ||
                    member.SendMsg(Ping(value), 0) != 1 ||
                    !member.WaitUntil(
                        [value](const COvfDataGroup& g) {
                            return g.GetIndex(peer::kPong) >= 0 &&
                                   g[peer::kPong].Get_int() == value;
                        },
                        20000)) {
                    ++failed;
                    return;
                }
                ++answered;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(answered.load(), kThreads * kRounds);
    EXPECT_EQ(Mappings(name), 0) << "the last member of the process took the view with it";
    EXPECT_EQ(access(("/dev/shm" + name).c_str(), F_OK), 0) << "the echo still holds it";
    echo.CloseInput();
    EXPECT_EQ(echo.Wait(), 0);
    EXPECT_EQ(echo.ReadErrors(), "");
    EXPECT_NE(access(("/dev/shm" + name).c_str(), F_OK), 0) << "gone with the last member";
}

TEST(Channel, AMemberBehindTheOthersOfItsProcessStillReadsWhatTheyLetGoOf) {
    // A process lets go of the parts of the ring it has passed; the bytes
    // stay in the channel for a member of the same process that lags.
    std::string channel = peer::TestChannel();
    CRecorder sender, ahead, behind;
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    behind.m_onReceive = [&gate](const COvfDataGroup&) { std::lock_guard<std::mutex> wait(gate); };
    ASSERT_TRUE(sender.Join(channel));
    ASSERT_TRUE(ahead.Join(channel));
    ASSERT_TRUE(behind.Join(channel));
    constexpr int kGroups = 1000;  // about 1 MB: many parts of the ring
    auto text = [](int n) { return std::string(1000, static_cast<char>('a' + n % 26)); };
    for (int n = 0; n < kGroups; ++n) {
        COvfDataGroup group;
        group.Add(n, peer::kCountA);
        group.Add(text(n).c_str(), peer::kText);
        ASSERT_EQ(sender.SendMsg(group, 0), 1);
    }
    ASSERT_TRUE(ahead.WaitFor(kGroups, 20000));
    held.unlock();
    ASSERT_TRUE(behind.WaitFor(kGroups, 20000));
    for (CRecorder* member : {&ahead, &behind}) {
        const std::vector<COvfDataGroup> groups = member->Groups();
        ASSERT_EQ(groups.size(), static_cast<std::size_t>(kGroups));
        for (int n = 0; n < kGroups; ++n) {
            ASSERT_EQ(groups[n][peer::kCountA].Get_int(), n);
            ASSERT_EQ(groups[n][peer::kText].Get_string(), text(n)) << "group " << n;
        }
    }
}

TEST(Channel, AChildForkedFromAMemberJoinsWithAViewOfItsOwn) {
    // A forked child shares its parent's open file, and with it the lock
    // that counts members: it must not reuse the parent's view, or its leave
    // would count for the parent.
    std::string channel = peer::TestChannel();
    std::string name = OvLMsgSegmentName(channel.c_str());
    CRecorder parent;
    ASSERT_TRUE(parent.Join(channel));
    pid_t pid = fork();
    if (pid == 0) {
        int rc = 0;
        {
            CRecorder child;
            rc = child.Join(channel) ? 0 : 1;
            rc = rc == 0 && child.SendMsg(Ping(41), 0) == 1 ? 0 : 2;
        }
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(
        parent.WaitUntil([](const COvfDataGroup& g) { return g[peer::kPing].Get_int() == 41; }));
    EXPECT_EQ(access(("/dev/shm" + name).c_str(), F_OK), 0) << "the parent still holds it";
    CRecorder other;
    ASSERT_TRUE(other.Join(channel));
    ASSERT_EQ(other.SendMsg(Ping(42), 0), 1);
    EXPECT_TRUE(
        parent.WaitUntil([](const COvfDataGroup& g) { return g[peer::kPing].Get_int() == 42; }));
}

}  // namespace
