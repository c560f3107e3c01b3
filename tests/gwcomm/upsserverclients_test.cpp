// Guards the server's room rules on a clock of the test's own: the deadline
// of a connection that has not logged in, the idle time of one that has, the
// bound per address, who gives way when full (one that sent nothing, then
// one of the busiest address, never one in the middle of its login), and
// logged-in connections never giving way.
#include "gwcomm/upsserverclients.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kA = 0x0A000001;  // 10.0.0.1
constexpr std::uint32_t kB = 0x0A000002;

CUpsServerClients::Limits Small() {
    CUpsServerClients::Limits l;
    l.maxClients = 4;
    l.maxWaitingPerAddress = 2;
    l.loginTimeoutMs = 1000;
    l.idleMs = 5000;
    return l;
}

// The fds of the live clients, in the order they came.
std::vector<int> Live(const CUpsServerClients& t) {
    std::vector<int> fds;
    t.ForEach([&](UpsServerClient& c) { fds.push_back(c.fd); });
    return fds;
}

std::vector<std::string> Swept(CUpsServerClients& t) {
    std::vector<std::string> out;
    t.Sweep(
        [&](UpsServerClient& c) { out.push_back(std::to_string(c.fd) + " " + c.retireReason); });
    return out;
}

TEST(UpsServerClients, DeadlinesFollowLoggingIn) {
    CUpsServerClients t(Small());
    UpsServerClient* waiting = t.Admit(1, kA, 0);
    UpsServerClient* monitor = t.Admit(2, kB, 100);
    ASSERT_TRUE(waiting && monitor);
    EXPECT_EQ(t.NextDeadline(), 1000);
    t.Authenticated(*monitor, 200);
    // Talking does not move the deadline of one that has not logged in.
    t.Activity(*waiting, 900);
    t.Expire(999);
    EXPECT_EQ(Live(t), (std::vector<int>{1, 2}));
    t.Expire(1000);
    EXPECT_EQ(Live(t), (std::vector<int>{2}));
    EXPECT_EQ(Swept(t), (std::vector<std::string>{"1 did not log in in time"}));
    // A logged-in one counts its idle time from its last word.
    EXPECT_EQ(t.NextDeadline(), 5200);
    t.Activity(*monitor, 4000);
    EXPECT_EQ(t.NextDeadline(), 9000);
    t.Expire(8999);
    EXPECT_EQ(t.Count(), 1);
    t.Expire(9000);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.NextDeadline(), -1);
}

TEST(UpsServerClients, TheOldestWaitingGivesWayButLoggedInOnesNever) {
    CUpsServerClients t(Small());
    UpsServerClient* m1 = t.Admit(1, kA, 0);
    t.Admit(2, kB, 10);
    UpsServerClient* m3 = t.Admit(3, kA, 20);
    t.Admit(4, kB, 30);
    t.Authenticated(*m1, 40);
    t.Authenticated(*m3, 40);
    t.SetLoggedIn(*m3, true);
    EXPECT_EQ(t.LoggedIn(), 1);
    // Full: the oldest that has not logged in (2) makes room, then the next (4).
    ASSERT_NE(t.Admit(5, kA, 50), nullptr);
    EXPECT_EQ(Live(t), (std::vector<int>{1, 3, 4, 5}));
    UpsServerClient* m6 = t.Admit(6, kA, 60);
    ASSERT_NE(m6, nullptr);
    EXPECT_EQ(Live(t), (std::vector<int>{1, 3, 5, 6}));
    t.Authenticated(*t.Admit(7, kB, 70), 70);  // 5 gave way
    t.Authenticated(*m6, 70);
    EXPECT_EQ(Live(t), (std::vector<int>{1, 3, 6, 7}));
    // All logged in: the newcomer is refused, no one is dropped.
    EXPECT_EQ(t.Admit(8, kB, 80), nullptr);
    EXPECT_EQ(t.Count(), 4);
    EXPECT_EQ(Swept(t).size(), 3u);
    t.Retire(*m3, "left");
    EXPECT_EQ(t.LoggedIn(), 0);
    EXPECT_NE(t.Admit(9, kB, 90), nullptr);
}

constexpr std::uint32_t kC = 0x0A000003;
constexpr std::uint32_t kD = 0x0A000004;

TEST(UpsServerClients, RoomComesFromTheSilentThenTheBusiestAddressNeverFromALogin) {
    CUpsServerClients::Limits l = Small();
    l.maxClients = 5;
    l.maxWaitingPerAddress = 16;
    CUpsServerClients t(l);
    auto talks = [&](UpsServerClient* c) { t.Activity(*c, 1); };
    auto logsIn = [&](UpsServerClient* c) {
        talks(c);
        c->hasUsername = true;  // USERNAME given, PASSWORD not yet
    };
    logsIn(t.Admit(1, kA, 0));
    talks(t.Admit(2, kB, 1));
    t.Admit(3, kC, 2);  // silent
    talks(t.Admit(4, kB, 3));
    talks(t.Admit(5, kD, 4));
    // The silent one goes first, though it is not the oldest.
    talks(t.Admit(6, kD, 5));
    EXPECT_EQ(Live(t), (std::vector<int>{1, 2, 4, 5, 6}));
    // Then the oldest of the address with the most connections: B and D
    // have two each, B's is older.
    talks(t.Admit(7, kC, 6));
    EXPECT_EQ(Live(t), (std::vector<int>{1, 4, 5, 6, 7}));
    logsIn(t.Admit(8, kC, 7));  // D has two now, B and C one each
    EXPECT_EQ(Live(t), (std::vector<int>{1, 4, 6, 7, 8}));
    // Everyone left is logging in: the newcomer is refused, no one dropped.
    for (int fd : {4, 6, 7}) {
        t.ForEach([&](UpsServerClient& c) {
            if (c.fd == fd) {
                c.hasUsername = true;
            }
        });
    }
    EXPECT_EQ(t.Admit(9, kD, 8), nullptr);
    EXPECT_EQ(Live(t), (std::vector<int>{1, 4, 6, 7, 8}));
}

TEST(UpsServerClients, OneAddressHoldsFewWaitingPlaces) {
    CUpsServerClients::Limits l = Small();
    l.maxClients = 100;
    CUpsServerClients t(l);
    UpsServerClient* a1 = t.Admit(1, kA, 0);
    t.Admit(2, kB, 1);
    t.Admit(3, kA, 2);
    // The third from A pushes out A's oldest, not B's.
    t.Admit(4, kA, 3);
    EXPECT_EQ(Live(t), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(a1->retired);
    // Logged-in connections of A do not count against it.
    for (int fd = 5; fd < 10; ++fd) {
        t.Authenticated(*t.Admit(fd, kA, fd), fd);
    }
    EXPECT_EQ(Live(t), (std::vector<int>{2, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(t.Waiting(), 2);
    t.Admit(10, kA, 10);
    t.Admit(11, kA, 11);
    EXPECT_EQ(Live(t), (std::vector<int>{2, 5, 6, 7, 8, 9, 10, 11}));
}

}  // namespace
