// Guards the warnings' rate limit on a clock of the test's own: one warning
// of an event on a channel per interval, the onsets in between held and
// counted, the held ones due when the interval is over and given out in
// the order of their last onsets, each event and channel apart, and an
// interval of 0 that holds nothing back.
#include "gwwarn/warnratelimit.h"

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
    int warnType;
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
    std::vector<CWarnRateLimit::Due> due;
};

class RateLimit : public ::testing::TestWithParam<Case> {};

TEST_P(RateLimit, LetsOneOutPerIntervalAndCountsTheRest) {
    const Case& c = GetParam();
    CWarnRateLimit limit(c.intervalSeconds);
    for (const Offer& o : c.offers) {
        SCOPED_TRACE(o.atMs);
        int count = -1;
        EXPECT_EQ(limit.Admit(o.eventId, o.warnType, o.atMs, &count), o.out);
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

}  // namespace
