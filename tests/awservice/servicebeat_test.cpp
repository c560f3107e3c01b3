// Guards the service's heartbeat: each beat is one group of one item whose
// count rises; while a shutdown sequence holds the main loop the helper
// beats on its own, and stops when told.
#include "awservice/servicebeat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "contracts/items.h"
#include "support/eventually.h"

namespace {

TEST(ServiceBeat, BeatsRiseAndTheHelperBeatsOnlyWhileTheLoopIsHeld) {
    std::mutex lock;
    std::vector<int> sent;
    CServiceBeat beat([&](const COvfDataGroup& group) {
        ASSERT_EQ(group.GetSize(), 1);
        ASSERT_EQ(group.GetID(0), kItemServiceBeat);
        std::lock_guard<std::mutex> guard(lock);
        sent.push_back(group.GetAt(0).Get_int());
    });
    auto count = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return sent.size();
    };
    beat.Beat();
    beat.Beat();
    ASSERT_EQ(count(), 2u);
    beat.KeepBeating(true);
    beat.KeepBeating(true);  // once is enough
    EXPECT_TRUE(awtest::Eventually([&] { return count() >= 4; }, 10000));
    beat.KeepBeating(false);
    const std::size_t after = count();
    beat.Beat();
    EXPECT_EQ(count(), after + 1) << "the helper beat after it was stopped";
    std::lock_guard<std::mutex> guard(lock);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i], static_cast<int>(i) + 1);
    }
}

// While the UPS module tells readings the beat stands aside: the desktop
// takes a reading as the same sign of life, and the channel carries one
// group a second instead of two.
TEST(ServiceBeat, AReadingJustToldStandsInForTheBeat) {
    int sent = 0;
    CServiceBeat beat([&](const COvfDataGroup&) { ++sent; });
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    beat.BeatUnlessRead(now);
    beat.BeatUnlessRead(now - 1000);
    EXPECT_EQ(sent, 0);
    beat.BeatUnlessRead(-1);  // no reading yet
    EXPECT_EQ(sent, 1);
    beat.BeatUnlessRead(now - CServiceBeat::kReadingStandsInMs - 100);
    EXPECT_EQ(sent, 2);
}

}  // namespace
