// Guards the protocol's line syntax: splitting with quotes and escapes,
// quoting of values, the ups.status word list, and bounded line assembly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gwcomm/nutlinebuffer.h"
#include "gwcomm/nutprotocol.h"
#include "gwcomm/upsserver.h"

namespace {

struct SplitCase {
    const char* line;
    NutSplit result;
    std::vector<std::string> words;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SplitsAsTheProtocolQuotes) {
    const SplitCase& c = GetParam();
    std::vector<std::string> words = {"stale"};
    EXPECT_EQ(SplitNutLine(c.line, words), c.result) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(
        SplitCase{"", NutSplit::kOk, {}}, SplitCase{"  \t ", NutSplit::kOk, {}},
        SplitCase{"GET VAR ups ups.status", NutSplit::kOk, {"GET", "VAR", "ups", "ups.status"}},
        SplitCase{"LIST  VAR\tups\r", NutSplit::kOk, {"LIST", "VAR", "ups"}},
        SplitCase{
            "VAR ups ups.status \"OL LB\"", NutSplit::kOk, {"VAR", "ups", "ups.status", "OL LB"}},
        SplitCase{"VAR u x \"\"", NutSplit::kOk, {"VAR", "u", "x", ""}},
        SplitCase{"VAR u x \"say \\\"hi\\\" \\\\ end\"",
                  NutSplit::kOk,
                  {"VAR", "u", "x", "say \"hi\" \\ end"}},
        SplitCase{"a\"b c\"d", NutSplit::kOk, {"ab cd"}},
        SplitCase{"PASSWORD \"open", NutSplit::kUnterminatedQuote, {}},
        SplitCase{"PASSWORD x\\", NutSplit::kBadEscape, {}},
        SplitCase{"a b c d e f g h i j k l m n o p q r s t u v w x y z 1 2 3 4 5 6 7",
                  NutSplit::kTooManyWords,
                  {}}));

TEST(NutQuote, RoundTripsThroughTheSplitter) {
    const std::string values[] = {"", "plain", "with space", "q\"uote", "back\\slash", "\\\"\\"};
    for (const std::string& v : values) {
        std::vector<std::string> words;
        ASSERT_EQ(SplitNutLine("VAR ups x " + QuoteNutValue(v), words), NutSplit::kOk) << v;
        ASSERT_EQ(words.size(), 4u) << v;
        EXPECT_EQ(words[3], v);
    }
    // A line feed inside a value would end the reply line early.
    EXPECT_EQ(QuoteNutValue("a\nb\rc"), "\"a b c\"");
}

TEST(NutStatus, ReadsEveryKnownWordAndCountsTheRest) {
    NutStatusFlags f = ParseNutStatus("OB LB  BYPASS OVER CAL OFF FSD RB ALARM TRIM DISCHRG XYZ");
    EXPECT_FALSE(f.online);
    EXPECT_TRUE(f.onBattery);
    EXPECT_TRUE(f.lowBattery);
    EXPECT_TRUE(f.bypass);
    EXPECT_TRUE(f.overload);
    EXPECT_TRUE(f.calibrating);
    EXPECT_TRUE(f.off);
    EXPECT_TRUE(f.forcedShutdown);
    EXPECT_TRUE(f.replaceBattery);
    EXPECT_TRUE(f.alarm);
    EXPECT_TRUE(f.trim);
    EXPECT_TRUE(f.discharging);
    EXPECT_FALSE(f.charging);
    EXPECT_EQ(f.unknownWords, 1);
    EXPECT_EQ(FormatNutStatus(f), "FSD OB LB BYPASS OVER CAL OFF RB ALARM TRIM DISCHRG");
    EXPECT_EQ(FormatNutStatus(ParseNutStatus("OL CHRG")), "OL CHRG");
    EXPECT_TRUE(ParseNutStatus("WAIT").waiting);
    EXPECT_EQ(FormatNutStatus(ParseNutStatus("")), "");
}

TEST(NutNumber, FormatsAndParsesInTheCLocale) {
    EXPECT_EQ(FormatNutNumber(230.0, 1), "230");
    EXPECT_EQ(FormatNutNumber(49.95, 1), "50");
    EXPECT_EQ(FormatNutNumber(-2.5, 1), "-2.5");
    EXPECT_EQ(FormatNutNumber(-0.01, 1), "0");
    double v = 0;
    EXPECT_TRUE(ParseNutNumber("230.4", v));
    EXPECT_DOUBLE_EQ(v, 230.4);
    EXPECT_TRUE(ParseNutNumber(" +12 ", v));
    EXPECT_DOUBLE_EQ(v, 12);
    for (const char* bad : {"", "abc", "12V", "nan", "inf", "1e999", "1,5"}) {
        v = 7;
        EXPECT_FALSE(ParseNutNumber(bad, v)) << bad;
        EXPECT_EQ(v, 7) << bad;
    }
}

TEST(NutLineBuffer, AssemblesLinesAcrossChunks) {
    CNutLineBuffer b(16);
    std::string line;
    b.Append("GET V", 5);
    EXPECT_EQ(b.Next(line), 0);
    b.Append("AR u x\nNETVER\nVE", 16);
    ASSERT_EQ(b.Next(line), 1);
    EXPECT_EQ(line, "GET VAR u x");
    ASSERT_EQ(b.Next(line), 1);
    EXPECT_EQ(line, "NETVER");
    EXPECT_EQ(b.Next(line), 0);
    EXPECT_EQ(b.Pending(), 2u);
    b.Append("R\n", 2);
    ASSERT_EQ(b.Next(line), 1);
    EXPECT_EQ(line, "VER");
}

TEST(NutLineBuffer, DropsAnOverLongLineWholeAndKeepsMemoryBounded) {
    CNutLineBuffer b(16);
    std::string line;
    // Exactly the limit is kept.
    b.Append("0123456789abcdef\n", 17);
    ASSERT_EQ(b.Next(line), 1);
    EXPECT_EQ(line, "0123456789abcdef");
    // A megabyte without a line feed, in chunks, then the rest of that line
    // and a good one: the long line is reported once, never truncated.
    const std::string chunk(4096, 'x');
    for (int i = 0; i < 256; ++i) {
        b.Append(chunk.data(), chunk.size());
        EXPECT_LE(b.Pending(), 16u);
    }
    b.Append("tail\nVER\n", 9);
    EXPECT_EQ(b.Next(line), -1);
    EXPECT_EQ(b.Next(line), 1);
    EXPECT_EQ(line, "VER");
    EXPECT_EQ(b.Next(line), 0);
    // A drop between two lines is reported between them.
    b.Append("A\n", 2);
    b.Append(chunk.data(), 20);
    b.Append("\nB\n", 3);
    ASSERT_EQ(b.Next(line), 1);
    EXPECT_EQ(line, "A");
    EXPECT_EQ(b.Next(line), -1);
    ASSERT_EQ(b.Next(line), 1);
    EXPECT_EQ(line, "B");
    EXPECT_EQ(b.Dropped(), 2u);
}

}  // namespace

TEST(ListenAddresses, TakesIpv4AndIpv6ListsAndRefusesTheRest) {
    const struct {
        const char* text;
        std::vector<std::string> addresses;  // empty: refused
    } cases[] = {
        {"0.0.0.0", {"0.0.0.0"}},
        {"127.0.0.1 ::1", {"127.0.0.1", "::1"}},
        {"127.0.0.1,[::1],  ::", {"127.0.0.1", "::1", "::"}},
        {"", {}},
        {"localhost", {}},
        {"127.0.0.1 127.0.0.1", {}},
        {"::1 ::ffff:127.0.0.1 127.0.0.1", {}},
    };
    for (const auto& k : cases) {
        std::vector<NetAddress> parsed;
        const bool ok = ParseListenAddresses(k.text, parsed);
        EXPECT_EQ(ok, !k.addresses.empty()) << k.text;
        std::vector<std::string> texts;
        for (const NetAddress& a : parsed) {
            texts.push_back(FormatAddress(a));
        }
        if (ok) {
            EXPECT_EQ(texts, k.addresses) << k.text;
        }
    }
}
