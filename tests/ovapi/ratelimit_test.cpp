// Guards the rate limit on a clock of the test's own: one warning of an
// event on a channel per interval, the onsets in between held and counted,
// the held ones due when the interval is over and given out in the order of
// their last onsets (one that came before a due one going with it), each
// event and channel apart, and an interval of 0 that holds nothing back.
#include "ovapi/ratelimit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kFail = 1058;
constexpr int kNormal = 1074;
constexpr int kPopup = 6;
constexpr int kEmail = 3;

// One onset offered at a time: whether it went out and with which count.
struct Offer {
    int eventId;
    int kind;
    std::int64_t atMs;
    bool out;
    int count;  // when out
};

struct Case {
    const char* name;
    int intervalSeconds;
    std::vector<Offer> offers;
    std::int64_t nextDue;  // after the offers
    std::int64_t takeAt;
    std::vector<CRateLimit::Due> due;
};

class RateLimit : public ::testing::TestWithParam<Case> {};

TEST_P(RateLimit, LetsOneOutPerIntervalAndCountsTheRest) {
    const Case& c = GetParam();
    CRateLimit limit(c.intervalSeconds);
    for (const Offer& o : c.offers) {
        SCOPED_TRACE(o.atMs);
        int count = -1;
        EXPECT_EQ(limit.Admit(o.eventId, o.kind, o.atMs, &count), o.out);
        if (o.out) {
            EXPECT_EQ(count, o.count);
        }
    }
    EXPECT_EQ(limit.NextDue(), c.nextDue);
    EXPECT_TRUE(limit.TakeDue(c.nextDue - 1).empty()) << "nothing is due before its time";
    EXPECT_EQ(limit.TakeDue(c.takeAt), c.due);
    EXPECT_TRUE(limit.TakeDue(c.takeAt).empty()) << "given out once";
    EXPECT_EQ(limit.NextDue(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateLimit,
    ::testing::Values(
        // A flapping line: each event out once, then held, each due an
        // interval after its own last warning; the last onset (the line
        // failed again) is given out last.
        Case{"Flapping",
             60,
             {{kFail, kPopup, 0, true, 1},
              {kNormal, kPopup, 100, true, 1},
              {kFail, kPopup, 200, false, 0},
              {kNormal, kPopup, 300, false, 0},
              {kFail, kPopup, 400, false, 0}},
             60000,
             60100,
             {{kNormal, kPopup, 1}, {kFail, kPopup, 2}}},
        // The line fails again after its return: the failure falls due
        // first and takes the return held before it along, so that the
        // last word is the failure.
        Case{"LastStateLast",
             60,
             {{kFail, kPopup, 0, true, 1},
              {kNormal, kPopup, 100, true, 1},
              {kNormal, kPopup, 200, false, 0},
              {kFail, kPopup, 300, false, 0}},
             60000,
             60000,
             {{kNormal, kPopup, 1}, {kFail, kPopup, 1}}},
        // Channels and events are apart: the e-mail's first is not held by
        // the pop-up's.
        Case{"ChannelsApart",
             60,
             {{kFail, kPopup, 0, true, 1},
              {kFail, kEmail, 10, true, 1},
              {kFail, kEmail, 20, false, 0}},
             60010,
             60010,
             {{kFail, kEmail, 1}}},
        // An onset at the interval's end goes out itself, standing for the
        // one held before it.
        Case{"OnsetAtTheEnd",
             60,
             {{kFail, kPopup, 0, true, 1},
              {kFail, kPopup, 30000, false, 0},
              {kFail, kPopup, 60000, true, 2},
              {kFail, kPopup, 61000, false, 0}},
             120000,
             120000,
             {{kFail, kPopup, 1}}},
        // 0: every onset goes out, nothing is ever held.
        Case{
            "IntervalZero",
            0,
            {{kFail, kPopup, 0, true, 1}, {kFail, kPopup, 0, true, 1}, {kFail, kPopup, 1, true, 1}},
            -1,
            1,
            {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Before a line that must not wait (a power-off step), everything held is
// told at once, due or not, in the order it came, and counts as told then.
TEST(RateLimitHeld, AreAllTakenInTheirOrderDueOrNot) {
    CRateLimit limit(60);
    int count = 0;
    ASSERT_TRUE(limit.Admit(kFail, kPopup, 0, &count));
    ASSERT_TRUE(limit.Admit(kNormal, kPopup, 100, &count));
    EXPECT_FALSE(limit.Admit(kFail, kPopup, 200, &count));
    EXPECT_FALSE(limit.Admit(kNormal, kPopup, 300, &count));
    EXPECT_FALSE(limit.Admit(kFail, kPopup, 400, &count));
    EXPECT_EQ(limit.TakeHeld(500),
              (std::vector<CRateLimit::Due>{{kNormal, kPopup, 1}, {kFail, kPopup, 2}}));
    EXPECT_EQ(limit.NextDue(), -1);
    EXPECT_FALSE(limit.Admit(kFail, kPopup, 600, &count)) << "its interval begins anew";
    EXPECT_EQ(limit.NextDue(), 60500);
}

}  // namespace
