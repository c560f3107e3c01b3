// Guards the power-off tool's pure choices: the family of every version row,
// the exit flags of every family and mode, and reading the mode.
#include "ovpower/powerflags.h"

#include <gtest/gtest.h>

namespace {

struct FamilyCase {
    int platformId;
    int major;
    PowerFamily family;
};

class PowerFamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(PowerFamilyTest, VersionFactsGiveTheFamily) {
    const FamilyCase& c = GetParam();
    EXPECT_EQ(PowerFamilyOf(c.platformId, c.major), c.family)
        << "platform " << c.platformId << " major " << c.major;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PowerFamilyTest,
    ::testing::Values(FamilyCase{1, 4, PowerFamily::kWin9x},  // Windows 95/98/Me
                      FamilyCase{1, 3, PowerFamily::kNt34},   // non-NT with major 3
                      FamilyCase{0, 3, PowerFamily::kNt34}, FamilyCase{2, 3, PowerFamily::kNt34},
                      FamilyCase{2, 4, PowerFamily::kNt34}, FamilyCase{2, 5, PowerFamily::kNt5},
                      FamilyCase{2, 6, PowerFamily::kNt5}, FamilyCase{2, 10, PowerFamily::kNt5},
                      FamilyCase{2, 2, PowerFamily::kWin9x},
                      FamilyCase{1, 5, PowerFamily::kWin9x}));

struct FlagCase {
    PowerFamily family;
    int mode;
    UINT flags;
};

class PowerFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(PowerFlagsTest, FamilyAndModeGiveTheExitFlags) {
    const FlagCase& c = GetParam();
    EXPECT_EQ(PowerExitFlags(c.family, c.mode), c.flags)
        << "family " << static_cast<int>(c.family) << " mode " << c.mode;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PowerFlagsTest,
    ::testing::Values(FlagCase{PowerFamily::kWin9x, 1, 25}, FlagCase{PowerFamily::kWin9x, 2, 13},
                      FlagCase{PowerFamily::kWin9x, 0, 9}, FlagCase{PowerFamily::kWin9x, 3, 9},
                      FlagCase{PowerFamily::kNt34, 1, 17}, FlagCase{PowerFamily::kNt34, 2, 5},
                      FlagCase{PowerFamily::kNt34, 0, 1}, FlagCase{PowerFamily::kNt34, -1, 1},
                      FlagCase{PowerFamily::kNt5, 1, 25}, FlagCase{PowerFamily::kNt5, 2, 13},
                      FlagCase{PowerFamily::kNt5, 0, 9}, FlagCase{PowerFamily::kNt5, 7, 9}));

TEST(PowerFlags, ForceBitsAreThoseOfModesOneAndTwo) {
    for (PowerFamily f : {PowerFamily::kWin9x, PowerFamily::kNt34, PowerFamily::kNt5}) {
        EXPECT_TRUE(PowerFlagsForce(PowerExitFlags(f, 1)));
        EXPECT_TRUE(PowerFlagsForce(PowerExitFlags(f, 2)));
        EXPECT_FALSE(PowerFlagsForce(PowerExitFlags(f, 0)));
    }
}

TEST(PowerFlags, OnlyTheDocumentedWordsNameAMode) {
    const struct {
        const char* word;
        bool ok;
        int mode;
    } cases[] = {
        {"0", true, 0},   {"1", true, 1},     {"2", true, 2},      {"3", false, 0},
        {"x", false, 0},  {"2abc", false, 0}, {" 2", false, 0},    {"-1", false, 0},
        {"02", false, 0}, {"", false, 0},     {nullptr, false, 0},
    };
    for (const auto& c : cases) {
        int mode = 7;
        EXPECT_EQ(PowerModeFromWord(c.word, mode), c.ok) << (c.word ? c.word : "(null)");
        EXPECT_EQ(mode, c.ok ? c.mode : 7) << (c.word ? c.word : "(null)");
    }
}

}  // namespace
