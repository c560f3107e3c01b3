// Guards the brake on guessed access codes on a clock of the test's own: the
// wait after each wrong password doubles up to its cap, the block begins once
// at its count and ends on time, a right password or a long quiet start the
// count again, and the records stay bounded under a flood of addresses.
#include "gwcomm/loginguard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kGuesser = 0x0A000001;  // 10.0.0.1
constexpr std::uint32_t kOther = 0x0A000002;

TEST(LoginGuard, EachWrongPasswordWaitsTwiceAsLongUpToTheCapAndTheTenthBlocks) {
    CLoginGuard guard(CLoginGuard::Limits{});  // 1 s, 30 s, 10, 10 min
    std::int64_t now = 0;
    std::vector<std::int64_t> waits;
    for (int i = 1; i <= 9; ++i) {
        EXPECT_FALSE(guard.Failed(kGuesser, now)) << i;
        waits.push_back(guard.NextTry(kGuesser) - now);
        now = guard.NextTry(kGuesser);  // the next guess as soon as it may
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000,
                                                30000}));
    EXPECT_FALSE(guard.Blocked(kGuesser, now));
    EXPECT_TRUE(guard.Failed(kGuesser, now)) << "the tenth begins the block, once";
    EXPECT_TRUE(guard.Blocked(kGuesser, now));
    EXPECT_TRUE(guard.Blocked(kGuesser, now + 600000 - 1));
    EXPECT_FALSE(guard.Blocked(kGuesser, now + 600000));
    EXPECT_FALSE(guard.Blocked(kOther, now)) << "by address";
    EXPECT_EQ(guard.NextTry(kOther), 0);
    // After the block the count starts again from the first wait.
    now += 600000;
    EXPECT_FALSE(guard.Failed(kGuesser, now));
    EXPECT_EQ(guard.NextTry(kGuesser) - now, 1000);
}

TEST(LoginGuard, ARightPasswordOrALongQuietStartsTheCountAgain) {
    CLoginGuard::Limits limits;
    limits.blockAfter = 3;
    CLoginGuard guard(limits);
    guard.Failed(kGuesser, 0);
    guard.Failed(kGuesser, 1000);
    guard.Succeeded(kGuesser);
    EXPECT_EQ(guard.Tracked(), 0u);
    EXPECT_FALSE(guard.Failed(kGuesser, 5000));
    EXPECT_FALSE(guard.Failed(kGuesser, 6000));
    // Quiet for the block time: two more do not block.
    EXPECT_FALSE(guard.Failed(kGuesser, 6000 + 600000));
    EXPECT_EQ(guard.NextTry(kGuesser), 6000 + 600000 + 1000);
    EXPECT_FALSE(guard.Failed(kGuesser, 6000 + 601000));
    EXPECT_TRUE(guard.Failed(kGuesser, 6000 + 603000));
}

TEST(LoginGuard, NoWaitAndNoBlockWhenSetSo) {
    CLoginGuard::Limits limits;
    limits.firstDelayMs = 0;
    limits.blockAfter = 0;
    CLoginGuard guard(limits);
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(guard.Failed(kGuesser, i));
        EXPECT_LE(guard.NextTry(kGuesser), i);
    }
    EXPECT_FALSE(guard.Blocked(kGuesser, 100));
}

TEST(LoginGuard, AFloodOfAddressesKeepsTheRecordsBoundedAndTheBlocks) {
    CLoginGuard::Limits limits;
    limits.blockAfter = 2;
    CLoginGuard guard(limits);
    guard.Failed(kGuesser, 0);
    EXPECT_TRUE(guard.Failed(kGuesser, 0));
    for (std::uint32_t a = 0; a < CLoginGuard::kMaxRecords + 100; ++a) {
        guard.Failed(0xC0000000u + a, 1 + a / 1000);
    }
    EXPECT_LE(guard.Tracked(), CLoginGuard::kMaxRecords);
    EXPECT_TRUE(guard.Blocked(kGuesser, 1000)) << "a block is never what gives way";
}

}  // namespace
