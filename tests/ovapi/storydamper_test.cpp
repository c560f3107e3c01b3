// Guards the damping of the journal's story lines on a clock of the test's
// own: a line flapping ten times a second (an event begun and cleared, its
// countdown started and cancelled) is written once per interval and kind,
// the next saying how many times it came; the held lines come out on time
// in the order they came, the line's last state last; a line written now
// has the held ones written before it; a quiet line is written at once.
#include "ovapi/storydamper.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using Kind = JournalStoryKind;

constexpr int kFail = 1058;
constexpr int kNormal = 1074;

struct Step {
    Kind kind;
    int event;
    const char* text;
};

// One toggle pair of a flapping line, as the service tells it.
const Step kToggle[] = {{Kind::kEvent, kFail, "event began: AC Fail"},
                        {Kind::kCountdownStarted, kFail, "countdown started for AC Fail"},
                        {Kind::kEvent, kNormal, "event cleared: AC Normal"},
                        {Kind::kCountdownCancelled, kFail, "countdown for AC Fail cancelled"}};

// The count a written line says, 1 when it says none.
int CountOf(const std::string& text) {
    std::smatch m;
    static const std::regex counted(R"( \((\d+) times since the last such line\)$)");
    return std::regex_search(text, m, counted) ? std::stoi(m[1]) : 1;
}

TEST(StoryDamper, AFlappingLineIsToldOncePerIntervalWithItsCountAndItsLastStateLast) {
    CStoryDamper damper(60);
    std::vector<std::string> written;
    auto take = [&](const std::vector<CStoryDamper::Line>& lines) {
        for (const CStoryDamper::Line& line : lines) {
            written.push_back(line.text);
        }
    };
    // Two minutes of a toggle every 100 ms, the writer coming on time, and
    // the line left failed: it ends on a start of the countdown.
    std::int64_t now = 0;
    int told = 0;
    for (int pair = 0; pair < 600; ++pair) {
        for (int i = 0; i < (pair == 599 ? 2 : 4); ++i) {
            while (damper.NextDue() >= 0 && damper.NextDue() <= now) {
                take(damper.TakeDue(damper.NextDue()));
            }
            take(damper.Tell(
                kToggle[i].kind,
                {JournalPriority::kNotice, "GWWARN.dll", kToggle[i].event, kToggle[i].text}, now));
            ++told;
            now += 50;
        }
    }
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + 4),
              (std::vector<std::string>{kToggle[0].text, kToggle[1].text, kToggle[2].text,
                                        kToggle[3].text}))
        << "the first of each at once";
    EXPECT_LE(written.size(), 12u) << "four kinds, once a minute each";
    EXPECT_TRUE(damper.Holds());
    const std::int64_t due = damper.NextDue();
    EXPECT_GT(due, now) << "nothing held past its time";
    take(damper.TakeDue(due));
    take(damper.TakeDue(damper.NextDue()));
    EXPECT_FALSE(damper.Holds()) << "everything comes out";
    EXPECT_EQ(written.back().rfind(kToggle[1].text, 0), 0u) << written.back();
    EXPECT_EQ(written[written.size() - 2].rfind(kToggle[0].text, 0), 0u)
        << "the line's last state last";
    int counted = 0;
    for (const std::string& text : written) {
        counted += CountOf(text);
    }
    EXPECT_EQ(counted, told) << "every line is in a count";
}

TEST(StoryDamper, ALineWrittenNowHasTheHeldOnesBeforeItAndAQuietOneGoesAtOnce) {
    CStoryDamper damper(60);
    const CStoryDamper::Line began{JournalPriority::kWarning, "GWWARN.dll", kFail,
                                   "event began: AC Fail"};
    const CStoryDamper::Line cleared{JournalPriority::kNotice, "GWWARN.dll", kNormal,
                                     "event cleared: AC Normal"};
    EXPECT_EQ(damper.Tell(Kind::kEvent, began, 0).size(), 1u);
    EXPECT_EQ(damper.Tell(Kind::kEvent, cleared, 100).size(), 1u);
    EXPECT_TRUE(damper.Tell(Kind::kEvent, began, 200).empty());
    EXPECT_TRUE(damper.Tell(Kind::kEvent, cleared, 300).empty());
    EXPECT_TRUE(damper.Tell(Kind::kEvent, began, 400).empty());
    // The power-off step's line: what was held, in its order, goes first.
    const std::vector<CStoryDamper::Line> before = damper.TakeHeld(500);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].text, "event cleared: AC Normal");
    EXPECT_EQ(before[1].text, "event began: AC Fail (2 times since the last such line)");
    EXPECT_EQ(before[1].priority, JournalPriority::kWarning);
    EXPECT_EQ(before[1].event, kFail);
    EXPECT_FALSE(damper.Holds());
    // A countdown's start is a kind of its own: not held by the event.
    EXPECT_EQ(damper.Tell(Kind::kCountdownStarted, began, 600).size(), 1u);
    // Held, then the event cleared after a quiet interval: written at once,
    // the begin held before it first.
    EXPECT_TRUE(damper.Tell(Kind::kEvent, began, 700).empty());
    const std::vector<CStoryDamper::Line> later = damper.Tell(Kind::kEvent, cleared, 70000);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].text, "event began: AC Fail");
    EXPECT_EQ(later[1].text, "event cleared: AC Normal");
    EXPECT_EQ(damper.NextDue(), -1);
}

TEST(StoryDamper, AnIntervalOfZeroHoldsNothing) {
    CStoryDamper damper(0);
    for (int i = 0; i < 3; ++i) {
        const auto lines =
            damper.Tell(Kind::kEvent, {JournalPriority::kNotice, "m", kFail, "x"}, 0);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "x");
    }
    EXPECT_FALSE(damper.Holds());
}

}  // namespace
