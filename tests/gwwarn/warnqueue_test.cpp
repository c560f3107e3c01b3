// Guards a channel's queue: at most 20 requests wait, the oldest go first
// when more arrive, and what remains is taken in order.
#include "gwwarn/warnqueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::unique_ptr<CWarnRequest> Numbered(int n) {
    return std::make_unique<CWarnRequest>(
        CWarnRequest::NetMessage("f", "request " + std::to_string(n), 1));
}

TEST(WarnQueue, TwentyFiveQueuedKeepTheNewestTwentyInOrder) {
    CWarnQueue queue;
    std::size_t dropped = 0;
    for (int n = 1; n <= 25; ++n) {
        dropped += queue.Push(Numbered(n));
    }
    EXPECT_EQ(dropped, 5u);
    EXPECT_EQ(queue.Size(), 20u);
    for (int n = 6; n <= 25; ++n) {
        std::unique_ptr<CWarnRequest> r = queue.Take();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Text(CWarnRequest::kNetText), "request " + std::to_string(n));
    }
    EXPECT_EQ(queue.Take(), nullptr);
}

TEST(WarnQueue, AWaitEndsOnARequestOrOnTheWake) {
    CWarnQueue queue;
    EXPECT_FALSE(queue.WaitForRequest(0));
    std::thread pusher([&] { queue.Push(Numbered(1)); });
    EXPECT_TRUE(queue.WaitForRequest(-1));
    pusher.join();
    queue.Clear();
    std::thread waker([&] { queue.Wake(); });
    EXPECT_FALSE(queue.WaitForRequest(-1));
    waker.join();
    EXPECT_FALSE(queue.WaitForRequest(-1)) << "a stopping worker never waits again";
}

}  // namespace
