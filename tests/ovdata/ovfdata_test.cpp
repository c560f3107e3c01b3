// Guards the typed item: each kind stores its value and reads back through
// every other kind with the documented conversions (the same under a
// comma-decimal locale), and copies are equal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "contracts/ovfdata.h"
#include "support/commalocale.h"

namespace {

struct Conversion {
    const char* name;
    std::function<void(COvfData&)> set;
    int asInt;
    short asShort;
    UINT asUint;
    float asFloat;
    const char* asString;
};

class ConversionTest : public ::testing::TestWithParam<Conversion> {
protected:
    void Check() {
        const Conversion& c = GetParam();
        COvfData item;
        c.set(item);
        EXPECT_EQ(item.Get_int(), c.asInt);
        EXPECT_EQ(item.Get_short(), c.asShort);
        EXPECT_EQ(item.Get_UINT(), c.asUint);
        EXPECT_FLOAT_EQ(item.Get_float(), c.asFloat);
        EXPECT_STREQ(item.Get_string(), c.asString);
    }
};

TEST_P(ConversionTest, ReadsThroughEveryKind) {
    Check();
}

TEST_P(ConversionTest, ReadsTheSameUnderACommaDecimalLocale) {
    CommaDecimalLocale german;
    AW_ASSERT_COMMA_LOCALE(german);
    Check();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConversionTest,
    ::testing::Values(
        Conversion{"UintAsInt", [](COvfData& d) { d.Set_UINT(1); }, 1, 1, 1, 1.0f, "1"},
        Conversion{"UintMaxWraps", [](COvfData& d) { d.Set_UINT(0xFFFFFFFFu); }, -1, -1,
                   0xFFFFFFFFu, 4294967296.0f, "4294967295"},
        Conversion{"IntAsShort", [](COvfData& d) { d.Set_int(1234); }, 1234, 1234, 1234, 1234.0f,
                   "1234"},
        Conversion{"IntTooWideForShortKeepsLowBits", [](COvfData& d) { d.Set_int(70000); }, 70000,
                   4464, 70000, 70000.0f, "70000"},
        Conversion{"NegativeShort", [](COvfData& d) { d.Set_short(-2); }, -2, -2, 0xFFFFFFFEu,
                   -2.0f, "-2"},
        Conversion{"Byte", [](COvfData& d) { d.Set_BYTE(200); }, 200, 200, 200, 200.0f, "200"},
        Conversion{"CharIsANumber", [](COvfData& d) { d.Set_char('A'); }, 65, 65, 65, 65.0f, "65"},
        Conversion{"Word", [](COvfData& d) { d.Set_WORD(65535); }, 65535, -1, 65535, 65535.0f,
                   "65535"},
        Conversion{"Dword", [](COvfData& d) { d.Set_DWORD(3000000000u); }, -1294967296,
                   static_cast<short>(3000000000u & 0xFFFF), 3000000000u, 3e9f, "3000000000"},
        Conversion{"Long", [](COvfData& d) { d.Set_long(-7); }, -7, -7, 0xFFFFFFF9u, -7.0f, "-7"},
        Conversion{"FloatCutTowardZero", [](COvfData& d) { d.Set_float(-2.75f); }, -2, -2,
                   0xFFFFFFFEu, -2.75f, "-2.75"},
        Conversion{"FloatShortestText", [](COvfData& d) { d.Set_float(230.1f); }, 230, 230, 230,
                   230.1f, "230.1"},
        Conversion{"HugeFloatSaturates", [](COvfData& d) { d.Set_float(1e30f); }, -1, -1,
                   0xFFFFFFFFu, 1e30f, "1e+30"},
        Conversion{"StringInteger", [](COvfData& d) { d.Set_string("42"); }, 42, 42, 42, 42.0f,
                   "42"},
        Conversion{"StringWithTail", [](COvfData& d) { d.Set_string(" 12abc"); }, 12, 12, 12, 12.0f,
                   " 12abc"},
        Conversion{"StringFraction", [](COvfData& d) { d.Set_string("2.5"); }, 2, 2, 2, 2.5f,
                   "2.5"},
        Conversion{"StringBeyondFloat", [](COvfData& d) { d.Set_string("-1e300"); }, 0, 0, 0,
                   -std::numeric_limits<float>::infinity(), "-1e300"},
        Conversion{"StringNotANumber", [](COvfData& d) { d.Set_string("abc"); }, 0, 0, 0, 0.0f,
                   "abc"},
        Conversion{"NullString", [](COvfData& d) { d.Set_string(nullptr); }, 0, 0, 0, 0.0f, ""},
        Conversion{"NoValue", [](COvfData&) {}, 0, 0, 0, 0.0f, ""}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return info.param.name; });

TEST(OvfData, NanFloatReadsZeroAsInteger) {
    COvfData item;
    item.Set_float(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(item.Get_int(), 0);
    EXPECT_EQ(item.Get_long(), 0);
}

TEST(OvfData, BufferKeepsEmbeddedZerosAndReadsAsText) {
    const BYTE bytes[] = {'a', 0, 'b', 'c'};
    COvfData item;
    EXPECT_EQ(item.Set_Buffer(bytes, sizeof bytes), 1);
    EXPECT_EQ(item.GetKind(), COvfData::kBuffer);
    ASSERT_EQ(item.Get_BufferLength(), sizeof bytes);
    EXPECT_EQ(std::memcmp(item.Get_Buffer(), bytes, sizeof bytes), 0);
    EXPECT_STREQ(item.Get_string(), "a");

    EXPECT_EQ(item.Set_Buffer(nullptr, 3), 0);
    EXPECT_EQ(item.Get_BufferLength(), 0);
}

TEST(OvfData, StringBufferIsItsBytesWithoutTheZero) {
    COvfData item("hello", 7);
    EXPECT_EQ(item.m_nID, 7u);
    EXPECT_EQ(item.Get_BufferLength(), 5);
    EXPECT_EQ(std::memcmp(item.Get_Buffer(), "hello", 5), 0);
}

TEST(OvfData, CopyAndAssignmentCopyIdAndValueIndependently) {
    COvfData original("first", 1100);
    COvfData copy(original);
    EXPECT_EQ(copy, original);

    COvfData assigned;
    assigned.Set_float(1.5f);
    assigned = original;
    EXPECT_EQ(assigned, original);

    original.Set_string("second");
    EXPECT_STREQ(copy.Get_string(), "first");
    EXPECT_STREQ(assigned.Get_string(), "first");
    EXPECT_FALSE(copy == original);

    // Same value and id, different kind: not the same item.
    COvfData asInt, asUint;
    asInt.Set_int(1);
    asUint.Set_UINT(1);
    EXPECT_FALSE(asInt == asUint);
}

TEST(OvfData, NumberTextLivesUntilTheNextSet) {
    COvfData item;
    item.Set_int(-15);
    const char* text = item.Get_string();
    EXPECT_STREQ(text, "-15");
    EXPECT_STREQ(item.Get_string(), "-15");
    item.Set_string("x");
    EXPECT_STREQ(item.Get_string(), "x");
}

}  // namespace
