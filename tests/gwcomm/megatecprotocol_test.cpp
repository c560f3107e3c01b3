// Guards the Megatec line handling: which Q1 and F replies are accepted and
// what they map to, the capacity estimate, the turn-off delay rounding (never
// shorter than asked), the command strings, and the decoding of items 769/770.
#include "gwcomm/megatecprotocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "contracts/items.h"
#include "gwcomm/statuspublisher.h"
#include "gwcomm/upscommanddecoder.h"
#include "gwcomm/upsserver.h"

namespace {

const std::string kGood = "(229.5 231.0 230.1 012 50.1 27.2 25.0 00001001\r";

TEST(MegatecQ1, AcceptsAWholeReplyWithOrWithoutItsReturn) {
    for (const std::string& reply : {kGood, kGood.substr(0, kGood.size() - 1)}) {
        MegatecQ1 q;
        ASSERT_TRUE(ParseMegatecQ1(reply.data(), reply.size(), q)) << reply;
        EXPECT_FLOAT_EQ(q.inputVoltage, 229.5f);
        EXPECT_FLOAT_EQ(q.inputFaultVoltage, 231.0f);
        EXPECT_FLOAT_EQ(q.outputVoltage, 230.1f);
        EXPECT_EQ(q.load, 12);
        EXPECT_FLOAT_EQ(q.inputFrequency, 50.1f);
        EXPECT_FLOAT_EQ(q.batteryVoltage, 27.2f);
        EXPECT_TRUE(q.temperatureKnown);
        EXPECT_FLOAT_EQ(q.temperature, 25.0f);
        EXPECT_EQ(q.bits, 0x09u);
    }
}

TEST(MegatecQ1, RefusesEveryMalformedReply) {
    const char* bad[] = {
        "",
        "(",
        "Q1\r",                                                // an echo
        "(229.5 231.0 230.1 012 50.1 27.2 25.0 0000100\r",     // seven bits
        "(229.5 231.0 230.1 012 50.1 27.2 25.0 000010012\r",   // nine bits
        "(229.5 231.0 230.1 012 50.1 27.2 25.0 00002001\r",    // not a bit
        "(229.5 231.0 230.1 012 50.1 27.2 25.0\r",             // truncated
        "(229.5 231.0 230.1 012 50.1 27.2\r",                  // truncated
        "(229.5  231.0 230.1 012 50.1 27.2 25.0 00001001\r",   // empty field
        "(229.5 231.0 230.1 012 50.1 27.2 25.0 00001001 1\r",  // extra field
        "(229.5 231.0 230.1 012 50.1 27.2 25.0 00001001\r\r",  // control byte inside
        "#230.0 004 024.0 50.0\r",                             // a rating reply
        "(229.5 231.0 230.1 012 50.1 27.2 25.0 0000\x01"
        "001\r",  // binary noise
    };
    for (const char* reply : bad) {
        MegatecQ1 q;
        q.load = 77;
        EXPECT_FALSE(ParseMegatecQ1(reply, std::strlen(reply), q)) << reply;
        EXPECT_EQ(q.load, 77) << "left untouched: " << reply;
    }
    // Over-long: the same fields padded far beyond any real reply.
    const std::string longReply = "(" + std::string(300, '1') + " 1 1 1 1 1 1 00000000\r";
    MegatecQ1 q;
    EXPECT_FALSE(ParseMegatecQ1(longReply.data(), longReply.size(), q));
}

// A number that cannot be (a broken sensor, a firmware's placeholder) is
// unknown on its own: the reply is used, above all its status bits, so that a
// mains failure still begins. Every reply here says the mains failed.
struct BadField {
    const char* name;
    const char* reply;
    unsigned field;
    UINT item;  // the item that is not published; 0: none of its own
};

class MegatecBadField : public ::testing::TestWithParam<BadField> {};

TEST_P(MegatecBadField, OnlyThatFieldIsUnknownAndTheRestIsUsed) {
    const BadField& c = GetParam();
    MegatecQ1 q;
    ASSERT_TRUE(ParseMegatecQ1(c.reply, std::strlen(c.reply), q)) << c.reply;
    EXPECT_EQ(q.badFields, c.field);
    EXPECT_EQ(q.bits, 0x89u);
    MegatecQ1 good;
    const std::string goodReply = "(000.0 231.0 230.1 012 50.1 27.2 25.0 10001001";
    ASSERT_TRUE(ParseMegatecQ1(goodReply.data(), goodReply.size(), good));
    EXPECT_EQ(good.badFields, 0u);
    auto same = [&](unsigned field, float a, float b) {
        if (field != c.field) {
            EXPECT_FLOAT_EQ(a, b) << MegatecQ1FieldName(field);
        }
    };
    same(kQ1InputVoltage, q.inputVoltage, good.inputVoltage);
    same(kQ1InputFaultVoltage, q.inputFaultVoltage, good.inputFaultVoltage);
    same(kQ1OutputVoltage, q.outputVoltage, good.outputVoltage);
    same(kQ1Load, static_cast<float>(q.load), static_cast<float>(good.load));
    same(kQ1InputFrequency, q.inputFrequency, good.inputFrequency);
    same(kQ1BatteryVoltage, q.batteryVoltage, good.batteryVoltage);
    same(kQ1Temperature, q.temperature, good.temperature);

    MegatecRating rating;
    rating.batteryVoltage = 24;
    UpsStatus s;
    MegatecToStatus(q, rating, 0, s);
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.mainsFailed, 1);
    EXPECT_EQ(s.upsType, 1);
    CStatusPublisher publisher;
    const COvfDataGroup group = publisher.Connected(s);
    ASSERT_GE(group.GetIndex(kItemMainsFailed), 0);
    EXPECT_EQ(group[kItemMainsFailed].Get_int(), 1);
    for (UINT item : {kItemInputVoltage, kItemOutputVoltage, kItemOutputLoad, kItemBatteryCapacity,
                      kItemInternalTemperature, kItemBatteryVoltage}) {
        // The capacity is reckoned from the battery voltage: it goes with it.
        const bool reckoned = item == kItemBatteryCapacity && c.field == kQ1BatteryVoltage;
        EXPECT_EQ(group.GetIndex(item) < 0, item == c.item || reckoned) << item;
    }
    // The server leaves it out too, and still says the UPS is on battery.
    bool onBattery = false;
    for (const NutVariable& v : UpsStatusToNutVariables(s)) {
        onBattery =
            onBattery || (v.first == "ups.status" && v.second.find("OB") != std::string::npos);
    }
    EXPECT_TRUE(onBattery);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MegatecBadField,
    ::testing::Values(
        BadField{"InputVoltage99999", "(99999 231.0 230.1 012 50.1 27.2 25.0 10001001",
                 kQ1InputVoltage, kItemInputVoltage},
        BadField{"InputVoltageNoNumber", "(2x9.5 231.0 230.1 012 50.1 27.2 25.0 10001001",
                 kQ1InputVoltage, kItemInputVoltage},
        BadField{"FaultVoltage929", "(000.0 929.5 230.1 012 50.1 27.2 25.0 10001001",
                 kQ1InputFaultVoltage, 0},
        BadField{"OutputVoltage600", "(000.0 231.0 600.0 012 50.1 27.2 25.0 10001001",
                 kQ1OutputVoltage, kItemOutputVoltage},
        BadField{"Load312", "(000.0 231.0 230.1 312 50.1 27.2 25.0 10001001", kQ1Load,
                 kItemOutputLoad},
        BadField{"FractionalLoad", "(000.0 231.0 230.1 01.2 50.1 27.2 25.0 10001001", kQ1Load,
                 kItemOutputLoad},
        BadField{"Frequency150", "(000.0 231.0 230.1 012 150.1 27.2 25.0 10001001",
                 kQ1InputFrequency, 0},
        BadField{"BatteryMinus5", "(000.0 231.0 230.1 012 50.1 -5.0 25.0 10001001",
                 kQ1BatteryVoltage, kItemBatteryVoltage},
        BadField{"Battery400", "(000.0 231.0 230.1 012 50.1 400.0 25.0 10001001", kQ1BatteryVoltage,
                 kItemBatteryVoltage},
        BadField{"Temperature225", "(000.0 231.0 230.1 012 50.1 27.2 225.0 10001001",
                 kQ1Temperature, kItemInternalTemperature},
        BadField{"TemperatureTwoDots", "(000.0 231.0 230.1 012 50.1 27.2 2.5.0 10001001",
                 kQ1Temperature, kItemInternalTemperature}),
    [](const ::testing::TestParamInfo<BadField>& info) { return info.param.name; });

TEST(MegatecQ1, AnUnknownLoadOrVoltageDecidesNothingReckonedFromIt) {
    // Overload, and boost against buck, come from the numbers themselves.
    const std::string reply = "(99999 196.0 230.0 999 50.0 27.0 25.0 00101000";
    MegatecQ1 q;
    ASSERT_TRUE(ParseMegatecQ1(reply.data(), reply.size(), q));
    UpsStatus s;
    MegatecToStatus(q, MegatecRating(), 0, s);
    EXPECT_EQ(s.overload, 0);
    EXPECT_EQ(s.boost, 0);
    EXPECT_EQ(s.buck, 0);
    EXPECT_FALSE(s.outputLoadKnown);
    EXPECT_FALSE(s.inputVoltageKnown);
}

TEST(MegatecQ1, UnknownTemperatureIsAcceptedAndLeftUnpublished) {
    const std::string reply = "(229.5 231.0 230.1 012 50.1 27.2 --.- 00001001\r";
    MegatecQ1 q;
    ASSERT_TRUE(ParseMegatecQ1(reply.data(), reply.size(), q));
    EXPECT_FALSE(q.temperatureKnown);
    UpsStatus s;
    MegatecToStatus(q, MegatecRating(), 0, s);
    EXPECT_FALSE(s.temperatureKnown);
}

TEST(MegatecQ1, EachStatusBitReachesItsIndication) {
    struct Case {
        const char* bits;
        int UpsStatus::*field;
    } cases[] = {
        {"10000000", &UpsStatus::mainsFailed},    {"01000000", &UpsStatus::batteryLow},
        {"00100000", &UpsStatus::onBypass},       {"00010000", &UpsStatus::upsFailed},
        {"00001000", &UpsStatus::upsType},        {"00000100", &UpsStatus::selfTestRunning},
        {"00000010", &UpsStatus::shutdownActive}, {"00000001", &UpsStatus::beeperOn},
    };
    int UpsStatus::*all[] = {&UpsStatus::mainsFailed,    &UpsStatus::batteryLow,
                             &UpsStatus::onBypass,       &UpsStatus::upsFailed,
                             &UpsStatus::upsType,        &UpsStatus::selfTestRunning,
                             &UpsStatus::shutdownActive, &UpsStatus::beeperOn,
                             &UpsStatus::boost,          &UpsStatus::buck};
    for (const Case& c : cases) {
        const std::string reply = std::string("(230.0 230.0 230.0 010 50.0 27.0 25.0 ") + c.bits;
        MegatecQ1 q;
        ASSERT_TRUE(ParseMegatecQ1(reply.data(), reply.size(), q));
        UpsStatus s;
        MegatecToStatus(q, MegatecRating(), 0, s);
        for (int UpsStatus::*f : all) {
            EXPECT_EQ(s.*f, f == c.field ? 1 : 0) << c.bits;
        }
    }
}

// The overload flag follows the catalogue's overload event: the full rated
// load is still normal, one percent more is not.
TEST(MegatecQ1, OverloadIsALoadAboveTheFullRating) {
    for (const auto& [load, over] : {std::pair{"099", 0}, {"100", 0}, {"101", 1}, {"150", 1}}) {
        const std::string reply =
            std::string("(230.0 230.0 230.0 ") + load + " 50.0 27.0 25.0 00000000";
        MegatecQ1 q;
        ASSERT_TRUE(ParseMegatecQ1(reply.data(), reply.size(), q));
        UpsStatus s;
        MegatecToStatus(q, MegatecRating(), 0, s);
        EXPECT_EQ(s.overload, over) << load;
    }
}

// Bit 5 is a bypass only on an on-line UPS (type bit 0); a line-interactive
// or standby one sets it while it boosts or bucks the mains.
TEST(MegatecQ1, BitFiveIsReadByTheTypeBit) {
    struct Case {
        const char* reply;
        int bypass, type, boost, buck;
    } cases[] = {
        {"(230.0 230.0 230.0 010 50.0 27.0 25.0 00100000", 1, 0, 0, 0},
        {"(196.0 196.0 230.0 010 50.0 27.0 25.0 00101000", 0, 1, 1, 0},
        {"(262.0 262.0 230.0 010 50.0 27.0 25.0 00101000", 0, 1, 0, 1},
        {"(230.0 230.0 230.0 010 50.0 27.0 25.0 00001000", 0, 1, 0, 0},
        {"(262.0 262.0 230.0 010 50.0 27.0 25.0 00000000", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MegatecQ1 q;
        ASSERT_TRUE(ParseMegatecQ1(c.reply, std::strlen(c.reply), q)) << c.reply;
        UpsStatus s;
        MegatecToStatus(q, MegatecRating(), 0, s);
        EXPECT_EQ(s.onBypass, c.bypass) << c.reply;
        EXPECT_EQ(s.upsType, c.type) << c.reply;
        EXPECT_EQ(s.boost, c.boost) << c.reply;
        EXPECT_EQ(s.buck, c.buck) << c.reply;
    }
}

TEST(MegatecQ1, OutputFrequencyIsTheRatedOneOnBattery) {
    MegatecRating rating;
    rating.frequency = 50;
    rating.batteryVoltage = 24;
    MegatecQ1 q;
    const std::string online = "(230.0 230.0 230.0 010 49.8 27.0 25.0 00000000";
    const std::string battery = "(000.0 000.0 230.0 010 00.0 26.0 25.0 10000000";
    UpsStatus s;
    ASSERT_TRUE(ParseMegatecQ1(online.data(), online.size(), q));
    MegatecToStatus(q, rating, 0, s);
    EXPECT_FLOAT_EQ(s.outputFrequency, 49.8f);
    ASSERT_TRUE(ParseMegatecQ1(battery.data(), battery.size(), q));
    MegatecToStatus(q, rating, 0, s);
    EXPECT_FLOAT_EQ(s.outputFrequency, 50.0f);
    EXPECT_EQ(s.batteryVoltage, 26);
}

TEST(MegatecRatingReply, ParsesAndRefuses) {
    MegatecRating r;
    const std::string good = "#230.0 004 024.0 50.0\r";
    ASSERT_TRUE(ParseMegatecRating(good.data(), good.size(), r));
    EXPECT_FLOAT_EQ(r.voltage, 230);
    EXPECT_FLOAT_EQ(r.current, 4);
    EXPECT_FLOAT_EQ(r.batteryVoltage, 24);
    EXPECT_FLOAT_EQ(r.frequency, 50);
    for (const char* bad : {"#230.0 004 024.0\r", "(230.0 004 024.0 50.0\r", "#230.0 004 024.0 x\r",
                            "#930.0 004 024.0 50.0\r", "F\r"}) {
        EXPECT_FALSE(ParseMegatecRating(bad, std::strlen(bad), r)) << bad;
    }
}

TEST(BatteryCapacity, EstimatedFromVoltageAgainstTheRating) {
    struct Case {
        float volts, rated, full, expected;
    } cases[] = {
        {27.0f, 24, 0, 100},     // 2.25 V per cell
        {21.0f, 24, 0, 0},       // 1.75 V per cell
        {24.0f, 24, 0, 50},      // half way
        {29.0f, 24, 0, 100},     // charging voltage: clamped
        {19.0f, 24, 0, 0},       // below cut-off: clamped
        {2.0f, 24, 0, 50},       // a per-cell reading, scaled to 12 cells
        {13.5f, 12, 0, 100},     // a 12 V battery
        {26.0f, 24, 28.0f, 68},  // BatVoltMax moves both points
        {26.0f, 0, 28.0f, 68},   // ... and works without a rating
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(EstimateBatteryCapacity(c.volts, c.rated, c.full), c.expected)
            << c.volts << " V of " << c.rated << " V, full " << c.full;
    }
    EXPECT_LT(EstimateBatteryCapacity(13.0f, 0, 0), 0) << "no rating: no estimate";
    // A per-cell reading that no rating scales to the string cannot be held
    // against BatVoltMax (a healthy 2.27 V cell is not 0 % of 27 V).
    EXPECT_LT(EstimateBatteryCapacity(2.27f, 0, 27.0f), 0);
    EXPECT_FLOAT_EQ(EstimateBatteryCapacity(2.0f, 0, 2.25f), 50) << "a per-cell BatVoltMax";
}

TEST(MegatecDelay, RoundsUpToTheNextValueTheUpsTakes) {
    struct Case {
        int seconds;
        const char* field;
    } cases[] = {
        {0, ".2"},  {1, ".2"},  {12, ".2"}, {13, ".3"}, {18, ".3"},  {19, ".4"}, {54, ".9"},
        {55, "01"}, {60, "01"}, {61, "02"}, {90, "02"}, {600, "10"}, {601, ""},  {-1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MegatecDelayField(c.seconds), c.field) << c.seconds << " s";
    }
}

TEST(MegatecCommandText, FormsEachCommandAndRefusesWhatCannotBeSaid) {
    using K = UpsCommandKind;
    struct Case {
        UpsCommand command;
        const char* text;
    } cases[] = {
        {{K::TestQuick}, "T\r"},
        {{K::TestUntilLow}, "TL\r"},
        {{K::TestMinutes, 5}, "T05\r"},
        {{K::TestMinutes, 99}, "T99\r"},
        {{K::TestMinutes, 100}, ""},
        {{K::TestMinutes, 0}, ""},
        {{K::CancelTest}, "CT\r"},
        {{K::TurnOff, 0, 30}, "S.5\r"},
        // R0000 would keep the UPS off for good: back with the mains is
        // asked with the shortest restore every firmware honours.
        {{K::TurnOffRestore, 0, 120, 0}, "S02R0003\r"},
        {{K::TurnOffRestore, 0, 120, 1}, "S02R0001\r"},
        {{K::TurnOffRestore, 0, 120, 9999}, "S02R9999\r"},
        {{K::TurnOffRestore, 0, 120, 10000}, ""},
        {{K::TurnOff, 0, 3600}, ""},
        {{K::CancelTurnOff}, "C\r"},
        {{K::BeeperToggle}, "Q\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MegatecCommand(c.command), c.text) << UpsCommandName(c.command.kind);
    }
}

COvfData Buffer(UINT id, WORD a, WORD b, WORD c, WORD d) {
    const WORD words[4] = {a, b, c, d};
    COvfData item;
    item.m_nID = id;
    item.Set_Buffer(reinterpret_cast<const BYTE*>(words), sizeof words);
    return item;
}

COvfData Int(UINT id, int value) {
    COvfData item;
    item.m_nID = id;
    item.Set_int(value);
    return item;
}

TEST(UpsCommandItems, ScheduleBuffersAndTheCrisisDelayDecode) {
    using K = UpsCommandKind;
    struct Case {
        COvfData item;
        K kind;
        int minutes, delay, restore;
    } cases[] = {
        {Buffer(kItemCmdUpsSelfTest, 0xFFFF, 10, 0xFFFF, 0), K::TestQuick, 0, 0, 0},
        {Buffer(kItemCmdUpsSelfTest, 0xFFFF, 0xFFFF, 0xFFFF, 0), K::TestUntilLow, 0, 0, 0},
        {Buffer(kItemCmdUpsSelfTest, 0xFFFF, 300, 0xFFFF, 0), K::TestMinutes, 5, 0, 0},
        {Buffer(kItemCmdUpsSelfTest, 0xFFFF, 301, 0xFFFF, 0), K::TestMinutes, 6, 0, 0},
        {Buffer(kItemCmdUpsSelfTest, 0xFFFF, 0, 0xFFFF, 0), K::CancelTest, 0, 0, 0},
        {Buffer(kItemCmdUpsTurnOff, 0xFFFF, 120, 0xFFFF, 0), K::TurnOff, 0, 120, 0},
        {Buffer(kItemCmdUpsTurnOff, 0xFFFF, 120, 0xFFFF, 1800), K::TurnOffRestore, 0, 120, 30},
        {Buffer(kItemCmdUpsTurnOff, 0xFFFF, 120, 0xFFFF, 61), K::TurnOffRestore, 0, 120, 2},
        {Buffer(kItemCmdUpsTurnOff, 0xFFFF, 0xFFFF, 0xFFFF, 0), K::CancelTurnOff, 0, 0, 0},
        {Int(kItemCmdUpsTurnOff, 30), K::TurnOffRestore, 0, 30, 0},
        {Int(kItemCmdUpsTurnOff, -1), K::CancelTurnOff, 0, 0, 0},
    };
    for (const Case& c : cases) {
        UpsCommand command;
        ASSERT_TRUE(DecodeUpsCommand(c.item, command)) << static_cast<int>(c.kind);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.minutes, c.minutes);
        EXPECT_EQ(command.delaySeconds, c.delay);
        EXPECT_EQ(command.restoreMinutes, c.restore);
    }
}

TEST(UpsCommandItems, MalformedItemsAreRefused) {
    COvfData shortBuffer;
    shortBuffer.m_nID = kItemCmdUpsSelfTest;
    shortBuffer.Set_Buffer(reinterpret_cast<const BYTE*>("\xFF\xFF\x0A\x00"), 4);
    COvfData text;
    text.m_nID = kItemCmdUpsTurnOff;
    text.Set_string("30");
    const COvfData bad[] = {Buffer(kItemCmdUpsSelfTest, 0, 10, 0xFFFF, 0),
                            Buffer(kItemCmdUpsTurnOff, 0xFFFF, 10, 0, 0), shortBuffer, text,
                            Int(kItemLinkTest, 5)};
    for (const COvfData& item : bad) {
        UpsCommand command;
        EXPECT_FALSE(DecodeUpsCommand(item, command)) << item.m_nID;
    }
}

}  // namespace

// Guards that every command a program asks for through its item reaches the
// module as the same command, the beeper included.
TEST(UpsCommandItems, EncodedCommandsDecodeToThemselves) {
    using K = UpsCommandKind;
    const UpsCommand commands[] = {
        {K::TestQuick, 0, 0, 0},       {K::TestUntilLow, 0, 0, 0},  {K::TestMinutes, 5, 0, 0},
        {K::CancelTest, 0, 0, 0},      {K::TurnOff, 0, 120, 0},     {K::TurnOffRestore, 0, 120, 30},
        {K::TurnOffRestore, 0, 30, 0}, {K::CancelTurnOff, 0, 0, 0}, {K::BeeperToggle, 0, 0, 0},
    };
    for (const UpsCommand& c : commands) {
        COvfData item;
        ASSERT_TRUE(EncodeUpsCommand(c, item)) << UpsCommandName(c.kind);
        UpsCommand back;
        ASSERT_TRUE(DecodeUpsCommand(item, back)) << UpsCommandName(c.kind);
        EXPECT_EQ(back.kind, c.kind);
        EXPECT_EQ(back.minutes, c.minutes);
        EXPECT_EQ(back.delaySeconds, c.delaySeconds);
        EXPECT_EQ(back.restoreMinutes, c.restoreMinutes);
    }
    UpsCommand tooLong{K::TurnOff, 0, 0xFFFF, 0};
    COvfData item;
    EXPECT_FALSE(EncodeUpsCommand(tooLong, item));
}
