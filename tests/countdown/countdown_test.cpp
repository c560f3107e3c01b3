// Guards the countdown model: S seconds show S on the first tick and ask for
// the shutdown once, on the tick that shows 0; refusal stops it, hiding does
// not; the text line takes the event's name and only a number from the
// (translatable) text.
#include "countdown/countdown.h"

#include <gtest/gtest.h>

#include <fstream>

#include "crisis/crisisconditions.h"
#include "ovtranslate/translate.h"
#include "support/tempdir.h"

namespace {

COvfDataGroup Names() {
    COvfDataGroup names;
    names.Add("Battery volt low", kEventBatteryLow);
    names.Add("Utility failure", kEventMainsFailed);
    return names;
}

struct Length {
    int seconds;
    UINT event;
};

class CountdownLength : public ::testing::TestWithParam<Length> {};

TEST_P(CountdownLength, ShutsDownOnceOnTheTickThatShowsZero) {
    const Length length = GetParam();
    CCountdown countdown(length.seconds, length.event, Names());
    for (int tick = 1; tick <= length.seconds; ++tick) {
        CCountdown::TickResult result = countdown.Tick();
        ASSERT_TRUE(result.ticked);
        ASSERT_FALSE(result.shutdown) << "tick " << tick;
        ASSERT_EQ(result.progress, tick);
        if (tick == 1) {
            EXPECT_EQ(result.text, "[" + countdown.EventName() + "]System wiil be shutdown after " +
                                       std::to_string(length.seconds) + " seconds");
        }
    }
    CCountdown::TickResult last = countdown.Tick();
    EXPECT_TRUE(last.shutdown);
    EXPECT_EQ(last.progress, length.seconds);
    EXPECT_NE(last.text.find("after 0 seconds"), std::string::npos) << last.text;
    EXPECT_FALSE(countdown.IsRunning());
    for (int i = 0; i < 3; ++i) {
        CCountdown::TickResult after = countdown.Tick();
        EXPECT_FALSE(after.ticked);
        EXPECT_FALSE(after.shutdown);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CountdownLength,
                         ::testing::Values(Length{30, kEventBatteryLow},
                                           Length{120, kEventMainsFailed},
                                           Length{0, kEventBatteryLow},
                                           Length{1, kEventUpsTurnOff}));

TEST(Countdown, NamesTheEventOrNoEvent) {
    EXPECT_EQ(CCountdown(5, kEventMainsFailed, Names()).Tick().text,
              "[Utility failure]System wiil be shutdown after 5 seconds");
    EXPECT_EQ(CCountdown(5, kEventDisconnected, Names()).Tick().text,
              "[no Event]System wiil be shutdown after 5 seconds");
    EXPECT_EQ(CCountdown(-3, kEventDisconnected, Names()).Seconds(), 0);
}

TEST(Countdown, RefusalStopsWithoutShutdownAndHideGoesOn) {
    CCountdown refused(2, kEventBatteryLow, Names());
    refused.Tick();
    refused.Refuse();
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(refused.Tick().shutdown);
    }
    EXPECT_TRUE(refused.IsRefused());

    CCountdown hidden(2, kEventBatteryLow, Names());
    hidden.Tick();
    hidden.Hide();
    EXPECT_TRUE(hidden.IsHidden());
    EXPECT_FALSE(hidden.Tick().shutdown);
    EXPECT_TRUE(hidden.Tick().shutdown);
}

// A language file is outside input: its text may place the number but can
// never make the line read more arguments than there are.
TEST(Countdown, TranslatedTextPlacesOnlyTheNumber) {
    ProgramHome home{"awservice"};
    {
        std::ofstream lng(home.file("Probe.lng"));
        lng << "|System wiil be shutdown after %d seconds|  |Noch %d s %s %n 100%% %d|\n";
    }
    ASSERT_EQ(SetLocalLang("Probe", 0), 1);
    EXPECT_EQ(CCountdown::FormatLine("X", 7), "[X]Noch 7 s %s %n 100% %d");
    // The table only grows; the English text comes back by a translation
    // to itself, for the tests that follow in this process.
    {
        std::ofstream lng(home.file("Back.lng"));
        lng << "|System wiil be shutdown after %d seconds||System wiil be shutdown after %d "
               "seconds|\n";
    }
    ASSERT_EQ(SetLocalLang("Back", 0), 1);
}

}  // namespace
