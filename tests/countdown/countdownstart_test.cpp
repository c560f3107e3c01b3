// Guards how much of a countdown is left when the agent learns of it late:
// a user who logs on 40 s into a 2-minute countdown sees 80 s; a start
// before midnight, a start a little ahead of now (a clock step) and a
// countdown already over.
#include "countdown/countdownstart.h"

#include <gtest/gtest.h>

namespace {

struct LeftCase {
    int delay;
    int start;
    int now;
    int left;  // -1: over, not shown
    bool noted;
};

void PrintTo(const LeftCase& c, std::ostream* out) {
    *out << c.delay << "s from " << c.start << " at " << c.now;
}

class CountdownLeftTest : public ::testing::TestWithParam<LeftCase> {};

TEST_P(CountdownLeftTest, IsTheDelayLessTheTimeSinceTheStart) {
    const LeftCase& c = GetParam();
    std::string note;
    std::optional<int> left = CountdownSecondsLeft(c.delay, c.start, c.now, &note);
    if (c.left < 0) {
        EXPECT_FALSE(left.has_value());
    } else {
        ASSERT_TRUE(left.has_value());
        EXPECT_EQ(*left, c.left);
    }
    EXPECT_EQ(!note.empty(), c.noted) << note;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountdownLeftTest,
    ::testing::Values(LeftCase{120, 36000, 36040, 80, false},  // logged on 40 s late
                      LeftCase{120, 36000, 36000, 120, false},
                      LeftCase{120, 36000, 36120, 0, false},   // the last second
                      LeftCase{120, 36000, 36121, -1, true},   // over
                      LeftCase{120, 86390, 20, 90, false},     // began before midnight
                      LeftCase{120, 36010, 36000, 120, true},  // 10 s ahead: a clock step
                      LeftCase{120, 50000, 36000, -1, true},   // "ahead" by hours: yesterday, over
                      LeftCase{30, 0, 0, 30, false}));

}  // namespace
