// Guards the contact-signal UPS through the in-memory modem lines: each
// polarity of the two inputs, the shutdown line's rest and active levels,
// a polarity change that keeps the line's meaning, refused commands, and a
// port that cannot report its lines.
#include "gwcomm/signaldriver.h"

#include <gtest/gtest.h>

#include "ovcomm/memorymodemlines.h"

namespace {

TEST(SignalDriver, InputsFollowTheirPolarity) {
    struct Case {
        bool cts, dcd;
        UINT mainsPolarity, batteryPolarity;
        int mainsFailed, batteryLow;
    } cases[] = {
        {true, false, 0, 0, 1, 0},  {false, true, 0, 0, 0, 1},  // anode: asserted = active
        {true, false, 1, 1, 0, 1},  {false, true, 1, 1, 1, 0},  // cathode: released = active
        {false, false, 0, 1, 0, 1}, {true, true, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        CMemoryModemLines lines;
        ModemStatus status;
        status.cts = c.cts;
        status.dcd = c.dcd;
        lines.SetStatus(status);
        CSignalDriver driver(&lines, SignalPolarity{c.mainsPolarity, c.batteryPolarity, 1});
        ASSERT_EQ(driver.Open(), 1);
        UpsStatus s;
        ASSERT_EQ(driver.Poll(s), 1);
        EXPECT_TRUE(s.connected);
        EXPECT_FALSE(s.measured) << "no measurements from contacts";
        EXPECT_EQ(s.upsType, 1);
        EXPECT_EQ(s.mainsFailed, c.mainsFailed) << c.cts << c.mainsPolarity;
        EXPECT_EQ(s.batteryLow, c.batteryLow) << c.dcd << c.batteryPolarity;
    }
}

TEST(SignalDriver, ShutdownLineRestsInactiveAndIsDrivenByTurnOffAndCancel) {
    for (UINT polarity : {0u, 1u}) {
        CMemoryModemLines lines;
        CSignalDriver driver(&lines, SignalPolarity{0, 0, polarity});
        ASSERT_EQ(driver.Open(), 1);
        const bool rest = polarity == 1;  // cathode rests asserted
        EXPECT_EQ(lines.Dtr(), rest) << polarity;
        EXPECT_EQ(driver.Command({UpsCommandKind::TurnOff}), 1);
        EXPECT_EQ(lines.Dtr(), !rest) << polarity;
        UpsStatus s;
        driver.Poll(s);
        EXPECT_EQ(s.shutdownActive, 1);
        EXPECT_EQ(driver.Command({UpsCommandKind::CancelTurnOff}), 1);
        EXPECT_EQ(lines.Dtr(), rest);
        driver.Poll(s);
        EXPECT_EQ(s.shutdownActive, 0);
    }
}

TEST(SignalDriver, PolarityChangeKeepsTheShutdownLineMeaning) {
    CMemoryModemLines lines;
    CSignalDriver driver(&lines, SignalPolarity{0, 0, 1});
    ASSERT_EQ(driver.Open(), 1);
    EXPECT_TRUE(lines.Dtr());
    driver.SetPolarity(SignalPolarity{0, 0, 0});
    EXPECT_FALSE(lines.Dtr()) << "still inactive under the new wiring";
}

TEST(SignalDriver, CommandsContactsCannotCarryAreRefusedAndNothingMoves) {
    CMemoryModemLines lines;
    CSignalDriver driver(&lines, SignalPolarity{});
    ASSERT_EQ(driver.Open(), 1);
    const int changes = lines.OutputChanges();
    for (UpsCommand c :
         {UpsCommand{UpsCommandKind::TestQuick}, UpsCommand{UpsCommandKind::TestUntilLow},
          UpsCommand{UpsCommandKind::BeeperToggle},
          UpsCommand{UpsCommandKind::TurnOffRestore, 0, 0, 30}}) {
        EXPECT_EQ(driver.Command(c), 0) << UpsCommandName(c.kind);
    }
    EXPECT_EQ(lines.OutputChanges(), changes);
    EXPECT_EQ(driver.MaxTurnOffDelay(), 0) << "the module waits the delay itself";
}

TEST(SignalDriver, APortWithoutLinesFailsOpenAndPoll) {
    CMemoryModemLines lines;
    lines.SetFailing(true);
    CSignalDriver driver(&lines, SignalPolarity{});
    EXPECT_EQ(driver.Open(), 0);
    UpsStatus s;
    EXPECT_EQ(driver.Poll(s), 0);
    EXPECT_FALSE(s.connected);
}

}  // namespace
