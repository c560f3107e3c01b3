// Guards the shared text helpers: which blanks each set holds, trimming at
// both ends only, and names equal but for the case of ASCII letters (never
// of other bytes, and never of different lengths).
#include "ovapi/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The settings table compares its names while it is compiled.
static_assert(ovtext::SameName("WARNING", "warning"));
static_assert(!ovtext::SameName("WARNING", "WARNINGS"));

struct TrimCase {
    std::string_view text;
    std::string_view blanks;
    std::string_view trimmed;
};

TEST(Text, TrimDropsTheBlanksOfItsSetAtBothEndsOnly) {
    const TrimCase cases[] = {
        {" \t key = a b \r\n", ovtext::kBlanks, "key = a b"},
        {"\v\fvalue\f", ovtext::kBlanks, "value"},
        {" value\r\n", ovtext::kLineBlanks, "value\r\n"},
        {"\r\n select 1 \t", ovtext::kWordBlanks, "select 1"},
        {"\vselect\v", ovtext::kWordBlanks, "\vselect\v"},
        {" \t ", ovtext::kBlanks, ""},
        {"", ovtext::kBlanks, ""},
        {std::string_view("\0x\0", 3), ovtext::kBlanks, std::string_view("\0x\0", 3)},
    };
    for (const TrimCase& c : cases) {
        EXPECT_EQ(ovtext::Trim(c.text, c.blanks), c.trimmed) << c.text;
    }
    EXPECT_TRUE(ovtext::IsBlank('\f'));
    EXPECT_FALSE(ovtext::IsBlank('\f', ovtext::kWordBlanks));
    EXPECT_FALSE(ovtext::IsBlank('\0'));
}

TEST(Text, SameNameIgnoresTheCaseOfAsciiLettersOnly) {
    EXPECT_TRUE(ovtext::SameName("T_Event_Type", "t_event_TYPE"));
    EXPECT_TRUE(ovtext::SameName("", ""));
    EXPECT_FALSE(ovtext::SameName("e_date", "e_dates"));
    EXPECT_FALSE(ovtext::SameName("[", "{")) << "not letters, though they differ by 32";
    EXPECT_FALSE(ovtext::SameName("\xC4", "\xE4")) << "Latin-1 letters keep their case";
    EXPECT_FALSE(ovtext::SameName(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

}  // namespace
