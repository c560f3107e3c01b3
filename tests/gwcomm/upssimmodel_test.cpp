// Guards the simulated UPS's model: protocol answers (the identity reply's
// widths), the kind of UPS and what bit 5 means for it, state changes from
// the control language and its help, the battery drain, tests and the two
// kinds of turn-off with their countdowns, echo of unknown requests,
// unplugging, the same protocol text under a comma-decimal locale, and how
// the simulator frames the terminal's bytes and its control lines.
#include "upssimmodel.h"

#include <gtest/gtest.h>

#include "gwcomm/megatecprotocol.h"
#include "support/commalocale.h"

namespace {

MegatecQ1 Q1(CUpsSimModel& m) {
    const std::string reply = m.Handle("Q1");
    MegatecQ1 q;
    EXPECT_TRUE(ParseMegatecQ1(reply.data(), reply.size(), q)) << reply;
    return q;
}

void Do(CUpsSimModel& m, const char* command) {
    std::string error;
    ASSERT_TRUE(m.Control(command, error)) << command << ": " << error;
}

TEST(UpsSimModel, RepliesParseAndConditionsSetTheirBits) {
    CUpsSimModel m;
    EXPECT_EQ(Q1(m).bits, 0x09u) << "line-interactive, beeper on, nothing else";
    const std::string f = m.Handle("F");
    MegatecRating r;
    EXPECT_TRUE(ParseMegatecRating(f.data(), f.size(), r));
    struct Case {
        const char* on;
        const char* off;
        unsigned bit;
    } cases[] = {{"mains fail", "mains restore", 0x80},
                 {"battery low", "battery normal", 0x40},
                 {"boost on", "boost off", 0x20},
                 {"buck on", "buck off", 0x20},
                 {"fault on", "fault off", 0x10}};
    for (const Case& c : cases) {
        Do(m, c.on);
        EXPECT_EQ(Q1(m).bits & c.bit, c.bit) << c.on;
        Do(m, c.off);
        EXPECT_EQ(Q1(m).bits & c.bit, 0u) << c.off;
    }
    Do(m, "overload on");
    EXPECT_GE(Q1(m).load, 100);
    Do(m, "overheat on");
    EXPECT_GT(Q1(m).temperature, 60);
    std::string error;
    EXPECT_FALSE(m.Control("explode", error));
    EXPECT_FALSE(m.Control("overload maybe", error));
}

TEST(UpsSimModel, SpeaksAndReadsDotDecimalsUnderACommaDecimalLocale) {
    CommaDecimalLocale german;
    AW_ASSERT_COMMA_LOCALE(german);
    CUpsSimModel m;
    EXPECT_EQ(m.Handle("Q1").find(','), std::string::npos) << m.Handle("Q1");
    EXPECT_GT(Q1(m).inputVoltage, 100);
    Do(m, "drain 2.5");
    Do(m, "mains fail");
    m.Advance(2);
    EXPECT_NEAR(m.Charge(), 95, 0.01);
}

// The identity reply has the protocol's fixed widths, which NUT's driver
// checks before it accepts the UPS.
TEST(UpsSimModel, IdentityReplyHasTheFixedFieldWidths) {
    for (UpsSimKind kind :
         {UpsSimKind::kOnline, UpsSimKind::kLineInteractive, UpsSimKind::kStandby}) {
        CUpsSimModel m(kind);
        const std::string i = m.Handle("I");
        ASSERT_EQ(i.size(), 39u) << i;
        EXPECT_EQ(i[0], '#');
        EXPECT_EQ(i[16], ' ');
        EXPECT_EQ(i[27], ' ');
        EXPECT_EQ(i[38], '\r');
        EXPECT_EQ(i.substr(1, 15), "UPSSIM         ");
    }
}

// What the type bit says and what bit 5 means follow the kind of UPS.
TEST(UpsSimModel, KindSetsTheTypeBitAndWhatBitFiveMeans) {
    struct Case {
        UpsSimKind kind;
        const char* regulate;  // sets bit 5
        const char* refused;   // what this kind cannot do
        unsigned typeBit;
        float input;  // while regulating
    } cases[] = {
        {UpsSimKind::kOnline, "bypass on", "boost on", 0x00, 230.0f},
        {UpsSimKind::kLineInteractive, "boost on", "bypass on", 0x08, 196.0f},
        {UpsSimKind::kStandby, "buck on", "bypass on", 0x08, 262.0f},
    };
    for (const Case& c : cases) {
        CUpsSimModel m(c.kind);
        EXPECT_EQ(Q1(m).bits & 0x28u, c.typeBit) << c.regulate;
        Do(m, c.regulate);
        const MegatecQ1 q = Q1(m);
        EXPECT_EQ(q.bits & 0x28u, 0x20u | c.typeBit) << c.regulate;
        EXPECT_FLOAT_EQ(q.inputVoltage, c.input) << c.regulate;
        EXPECT_FLOAT_EQ(q.outputVoltage, 230.0f);
        std::string error;
        EXPECT_FALSE(m.Control(c.refused, error)) << c.refused;
        EXPECT_NE(error.find("--type"), std::string::npos) << error;
    }
    // On battery nothing is boosted.
    CUpsSimModel m;
    Do(m, "boost on");
    Do(m, "mains fail");
    EXPECT_EQ(Q1(m).bits & 0x20u, 0u);
}

TEST(UpsSimModel, HelpNamesEveryCommandItTakes) {
    CUpsSimModel m;
    for (const std::string& line : CUpsSimModel::ControlHelp()) {
        // The first example of each line, with its first choice of argument.
        std::string command = line.substr(0, line.find("  "));
        if (const std::size_t bar = command.find('|'); bar != std::string::npos) {
            command.erase(bar);
        }
        if (const std::size_t arg = command.find("PERCENT"); arg != std::string::npos) {
            command.replace(arg, 7, "50");
        }
        if (command == "field NAME TEXT") {
            command = "field input 99999";
        }
        if (command == "quit") {
            continue;  // the program's, not the model's
        }
        std::string error;
        if (command == "bypass on") {
            CUpsSimModel online(UpsSimKind::kOnline);
            EXPECT_TRUE(online.Control(command, error)) << command << ": " << error;
        } else {
            EXPECT_TRUE(m.Control(command, error)) << command << ": " << error;
        }
    }
}

TEST(UpsSimModel, AFieldReadsTheTextItIsGivenUntilItIsRealAgain) {
    CUpsSimModel m;
    Do(m, "mains fail");
    Do(m, "field battery -5.0");
    Do(m, "field input 99999");
    EXPECT_EQ(m.Q1(), "(99999 000.0 230.0 023 00.0 -5.0 25.0 10001001\r");
    Do(m, "field battery real");
    EXPECT_EQ(m.Q1().substr(0, 37), "(99999 000.0 230.0 023 00.0 26.4 25.0");
    std::string error;
    EXPECT_FALSE(m.Control("field current 1", error));
    EXPECT_FALSE(m.Control("field input", error));
}

TEST(UpsSimModel, BatteryDrainsOnBatteryUntilLowThenOff) {
    CUpsSimModel m;
    Do(m, "drain 10");
    Do(m, "mains fail");
    m.Advance(5);
    EXPECT_NEAR(m.Charge(), 50, 0.01);
    EXPECT_EQ(Q1(m).bits & 0x40, 0u);
    m.Advance(4);
    EXPECT_EQ(Q1(m).bits & 0x40, 0x40u) << "low below 20 %";
    m.Advance(2);
    EXPECT_FALSE(m.OutputOn()) << "exhausted";
    Do(m, "mains restore");
    EXPECT_TRUE(m.OutputOn());
}

TEST(UpsSimModel, TestsRunAndEnd) {
    CUpsSimModel m;
    EXPECT_EQ(m.Handle("T"), "");
    EXPECT_TRUE(m.TestRunning());
    EXPECT_EQ(Q1(m).bits & 0x04, 0x04u);
    m.Advance(10.5);
    EXPECT_FALSE(m.TestRunning());
    m.Handle("T02");
    m.Advance(119);
    EXPECT_TRUE(m.TestRunning());
    m.Handle("CT");
    EXPECT_FALSE(m.TestRunning());
    Do(m, "drain 50");
    m.Handle("TL");
    m.Advance(1.7);
    EXPECT_FALSE(m.TestRunning()) << "ends at battery low";
}

TEST(UpsSimModel, TurnOffCountsDownAndComesBackAsAsked) {
    CUpsSimModel m;
    Do(m, "drain 0");
    m.Handle("S.2");
    EXPECT_TRUE(m.ShutdownActive());
    m.Advance(11);
    EXPECT_TRUE(m.OutputOn());
    m.Advance(2);
    EXPECT_FALSE(m.OutputOn());
    m.Advance(600);
    EXPECT_FALSE(m.OutputOn()) << "S without R stays off while the mains are there";
    Do(m, "mains fail");
    Do(m, "mains restore");
    EXPECT_TRUE(m.OutputOn()) << "back when the mains return";

    m.Handle("S.2R0001");
    m.Advance(13);
    EXPECT_FALSE(m.OutputOn());
    m.Advance(60);
    EXPECT_TRUE(m.OutputOn()) << "restored after one minute";

    m.Handle("S.2R0000");
    m.Advance(13);
    EXPECT_FALSE(m.OutputOn());
    Do(m, "mains fail");
    Do(m, "mains restore");
    m.Advance(600);
    EXPECT_FALSE(m.OutputOn()) << "R0000: stays off even when the mains return";
    m.Handle("C");
    EXPECT_TRUE(m.OutputOn()) << "until the turn-off is cancelled";

    m.Handle("S01");
    m.Handle("C");
    m.Advance(120);
    EXPECT_TRUE(m.OutputOn()) << "cancelled";
    EXPECT_FALSE(m.ShutdownActive());
}

TEST(UpsSimModel, UnknownRequestsAreEchoedAndAnUnpluggedUpsIsSilent) {
    CUpsSimModel m;
    EXPECT_EQ(m.Handle("XYZ"), "XYZ\r");
    EXPECT_EQ(m.Handle("S99"), "S99\r") << "not a delay the protocol has";
    Do(m, "echo on");
    EXPECT_EQ(m.Handle("Q1").substr(0, 4), "Q1\r(");
    Do(m, "unplug");
    EXPECT_EQ(m.Handle("Q1"), "");
    Do(m, "replug");
    EXPECT_NE(m.Handle("Q1"), "");
}

TEST(UpsSimModel, RequestsAreAnsweredWholeHoweverTheTerminalCutsThem) {
    CUpsSimModel m;
    const std::string f = m.Handle("F");
    EXPECT_TRUE(m.Receive("", 0).empty());
    EXPECT_TRUE(m.Receive("\nF", 2).empty()) << "no '\\r' yet";
    EXPECT_EQ(m.Receive("\rF\r\n", 4), (std::vector<std::string>{f, f}));
    const std::string longer(CUpsSimModel::kMaxRequest + 10, 'X');
    const std::vector<std::string> echo = m.Receive((longer + "\r").data(), longer.size() + 1);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0], std::string(CUpsSimModel::kMaxRequest, 'X') + "\r") << "cut, then echoed";
    Do(m, "unplug");
    EXPECT_TRUE(m.Receive("F\r", 2).empty()) << "an unplugged UPS sends nothing";
}

TEST(UpsSimModel, AControlLineSaysWhatWentWrongAndListsTheCommandsForAnUnknownOne) {
    CUpsSimModel m;
    EXPECT_TRUE(m.ControlLine("mains fail \r").empty());
    EXPECT_FALSE(m.MainsOk());
    EXPECT_TRUE(m.ControlLine("  ").empty());
    const std::vector<std::string> said = m.ControlLine("dance");
    ASSERT_EQ(said.size(), 1 + CUpsSimModel::ControlHelp().size());
    EXPECT_EQ(said[0].rfind("error: unknown command", 0), 0u) << said[0];
    EXPECT_EQ(said[1], "  " + CUpsSimModel::ControlHelp()[0]);
    std::string pending = "mains ok\nquit\r\nhalf";
    EXPECT_EQ(TakeLines(pending), (std::vector<std::string>{"mains ok", "quit\r"}));
    EXPECT_EQ(pending, "half");
}

}  // namespace
