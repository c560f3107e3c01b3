// Guards how window titles become report text: any bytes give valid,
// single-line UTF-8, and cuts never split a character.
#include "ovclose/windowtext.h"

#include <gtest/gtest.h>

namespace {

struct TitleCase {
    const char* name;
    std::string bytes;
    TitleEncoding encoding;
    std::string expected;
};

class TitleTextTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTextTest, DecodesToSingleLineUtf8) {
    EXPECT_EQ(TitleText(GetParam().bytes, GetParam().encoding), GetParam().expected);
}

const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleTextTest,
    ::testing::Values(
        TitleCase{"plain", "Notes - Editor", TitleEncoding::kUtf8, "Notes - Editor"},
        TitleCase{"valid_multibyte", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x93\x84",
                  TitleEncoding::kUtf8, "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x93\x84"},
        TitleCase{"stray_bytes", "Caf\xE9 \xFF", TitleEncoding::kUtf8, "Caf" + kFffd + " " + kFffd},
        TitleCase{"truncated_sequence", "ab\xE2\x82", TitleEncoding::kUtf8, "ab" + kFffd + kFffd},
        TitleCase{"overlong_slash",
                  "a\xC0\xAF"
                  "b",
                  TitleEncoding::kUtf8, "a" + kFffd + kFffd + "b"},
        TitleCase{"surrogate", "\xED\xA0\x80", TitleEncoding::kUtf8, kFffd + kFffd + kFffd},
        TitleCase{"line_breaks", "one\r\ntwo\tthree", TitleEncoding::kUtf8, "one  two three"},
        TitleCase{"nul_inside", std::string("a\0b", 3), TitleEncoding::kUtf8, "a b"},
        TitleCase{"blank_ends", "  padded  ", TitleEncoding::kUtf8, "padded"},
        TitleCase{"only_controls", "\n\t", TitleEncoding::kUtf8, ""},
        TitleCase{"latin1", "Caf\xE9", TitleEncoding::kLatin1, "Caf\xC3\xA9"},
        TitleCase{"latin1_c1_control",
                  "a\x85"
                  "b",
                  TitleEncoding::kLatin1, "a b"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
    std::string text;
    size_t limit;
    std::string expected;
};

class CutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTest, CutsOnCharacterBoundaries) {
    EXPECT_EQ(CutUtf8(GetParam().text, GetParam().limit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutTest,
                         ::testing::Values(CutCase{"short", 49, "short"},
                                           CutCase{"abcdef", 3, "abc"},
                                           // "é" is two bytes: a cut inside drops it
                                           CutCase{"ab\xC3\xA9", 3, "ab"},
                                           CutCase{"ab\xC3\xA9", 4, "ab\xC3\xA9"},
                                           CutCase{"\xF0\x9F\x93\x84x", 3, ""},
                                           CutCase{"\xF0\x9F\x93\x84x", 4, "\xF0\x9F\x93\x84"}));

}  // namespace
