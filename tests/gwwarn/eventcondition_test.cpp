// Guards the event comparison codes: every code, signed and unsigned kinds,
// truncated bounds, float-only rules and the codes that are never true.
#include "gwwarn/eventcondition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct Case {
    const char* name;
    int type;
    int mask;
    float a;
    float b;
    std::int64_t integer;
    float real;
    bool expected;
};

constexpr int kChar = kEventParamChar;
constexpr int kByte = kEventParamByte;
constexpr int kShort = kEventParamShort;
constexpr int kWord = kEventParamWord;
constexpr int kInt = kEventParamInt;
constexpr int kUInt = kEventParamUInt;
constexpr int kLong = kEventParamLong;
constexpr int kDword = kEventParamDword;
constexpr int kFloat = kEventParamFloat;

const Case kCases[] = {
    // Codes 1-6 and 13 on an int, at and around the bound.
    {"at_most_equal", kInt, 1, 5, 0, 5, 0, true},
    {"at_most_above", kInt, 1, 5, 0, 6, 0, false},
    {"below_equal", kInt, 2, 5, 0, 5, 0, false},
    {"below_under", kInt, 2, 5, 0, 4, 0, true},
    {"at_least_equal", kInt, 3, 5, 0, 5, 0, true},
    {"at_least_under", kInt, 3, 5, 0, 4, 0, false},
    {"above_equal", kInt, 4, 5, 0, 5, 0, false},
    {"above_over", kInt, 4, 5, 0, 6, 0, true},
    {"not_equal_same", kInt, 5, 1, 0, 1, 0, false},
    {"not_equal_other", kInt, 5, 1, 0, 0, 0, true},
    {"equal_same", kInt, 6, 0, 0, 0, 0, true},
    {"equal_other", kInt, 6, 0, 0, 1, 0, false},
    {"outside_low", kInt, 13, 180, 260, 170, 0, true},
    {"outside_inside", kInt, 13, 180, 260, 200, 0, false},
    {"outside_lower_edge", kInt, 13, 180, 260, 180, 0, false},
    {"outside_upper_edge", kInt, 13, 180, 260, 260, 0, false},
    {"outside_high", kInt, 13, 180, 260, 261, 0, true},
    // Bit codes 7-9 on integer kinds.
    {"and_differs", kInt, 7, 0x0C, 0x04, 0x0F, 0, true},
    {"and_matches", kInt, 7, 0x0C, 0x0C, 0x0F, 0, false},
    {"or_differs", kWord, 8, 0x01, 0x03, 0x10, 0, true},
    {"or_matches", kWord, 8, 0x01, 0x11, 0x10, 0, false},
    {"xor_differs", kByte, 9, 0xFF, 0x00, 0x0F, 0, true},
    {"xor_matches", kByte, 9, 0xFF, 0xF0, 0x0F, 0, false},
    // Reserved codes and unknown codes are never true.
    {"code10", kInt, 10, 0, 0, 0, 0, false},
    {"code11", kInt, 11, 0, 0, 0, 0, false},
    {"code12", kInt, 12, 0, 0, 0, 0, false},
    {"code0", kInt, 0, 0, 0, 0, 0, false},
    {"code14", kInt, 14, 0, 0, 0, 0, false},
    {"unknown_kind0", 0, 6, 0, 0, 0, 0, false},
    {"unknown_kind10", 10, 6, 0, 0, 0, 0, false},
    // Bounds are truncated toward zero for integer kinds, not for floats.
    {"int_truncates_bound", kInt, 6, 65.9f, 0, 65, 0, true},
    {"int_truncates_negative", kInt, 6, -1.9f, 0, -1, 0, true},
    {"float_keeps_bound", kFloat, 6, 65.9f, 0, 65, 65.0f, false},
    // Signed and unsigned: -1 read as unsigned is the largest value.
    {"int_minus_one_below", kInt, 4, 1, 0, -1, 0, false},
    {"uint_minus_one_above", kUInt, 4, 1, 0, -1, 0, true},
    {"dword_minus_one_above", kDword, 4, 1, 0, -1, 0, true},
    {"char_signed", kChar, 2, 0, 0, 0xFF, 0, true},
    {"byte_unsigned", kByte, 4, 200, 0, 0xFF, 0, true},
    {"short_signed", kShort, 2, 0, 0, 0xFFFF, 0, true},
    {"word_unsigned", kWord, 4, 60000, 0, 0xFFFF, 0, true},
    {"long_wide", kLong, 4, 0, 0, std::int64_t{1} << 40, 0, true},
    // Integer kinds keep the low bits of a wider value, as the item getters do.
    {"byte_low_bits", kByte, 6, 1, 0, 0x101, 0, true},
    {"int_low_bits", kInt, 6, 0, 0, std::int64_t{1} << 32, 0, true},
    // Integer kinds read the integer form, floats the float form.
    {"int_ignores_real", kInt, 6, 1, 0, 1, 99.0f, true},
    {"float_ignores_integer", kFloat, 4, 65, 0, 99, 64.5f, false},
    // Floats: the ordered codes and 13, never the bit or reserved codes.
    {"float_above", kFloat, 4, 65, 0, 0, 65.5f, true},
    {"float_at_most", kFloat, 1, 65, 0, 0, 65.0f, true},
    {"float_outside", kFloat, 13, 180, 260, 0, 179.9f, true},
    {"float_inside", kFloat, 13, 180, 260, 0, 200.0f, false},
    {"float_and", kFloat, 7, 1, 0, 0, 3.0f, false},
    {"float_or", kFloat, 8, 1, 0, 0, 3.0f, false},
    {"float_xor", kFloat, 9, 1, 0, 0, 3.0f, false},
    {"float_code12", kFloat, 12, 1, 0, 0, 3.0f, false},
    {"float_nan_not_equal", kFloat, 5, 1, 0, 0, std::nanf(""), true},
    {"float_nan_at_most", kFloat, 1, 1, 0, 0, std::nanf(""), false},
    // Bounds beyond the 64-bit range or NaN do not make the cast undefined.
    {"huge_bound_saturates", kLong, 2, 1e30f, 0, std::numeric_limits<std::int64_t>::max(), 0,
     false},
    {"nan_bound_is_zero", kInt, 6, std::nanf(""), 0, 0, 0, true},
};

class CompareEventValueTest : public testing::TestWithParam<Case> {};

TEST_P(CompareEventValueTest, MatchesTheCodeTable) {
    const Case& c = GetParam();
    EventCondition condition{c.type, c.mask, c.a, c.b};
    EXPECT_EQ(CompareEventValue(condition, c.integer, c.real), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, CompareEventValueTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
