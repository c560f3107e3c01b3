// Guards the data group: ordered items, lookup by id, and an encoding that
// round-trips every kind and refuses truncated or corrupt bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "contracts/ovfdatagroup.h"

namespace {

constexpr UINT kIdA = 1100;
constexpr UINT kIdB = 1101;
constexpr UINT kIdC = 1102;

COvfDataGroup EveryKind() {
    COvfDataGroup group;
    UINT id = 1;
    auto add = [&](auto set) {
        COvfData item;
        item.m_nID = id++;
        set(item);
        group.Add(item);
    };
    add([](COvfData&) {});
    add([](COvfData& d) { d.Set_int(std::numeric_limits<int>::min()); });
    add([](COvfData& d) { d.Set_short(-32768); });
    add([](COvfData& d) { d.Set_BYTE(255); });
    add([](COvfData& d) { d.Set_char('z'); });
    add([](COvfData& d) { d.Set_WORD(65535); });
    add([](COvfData& d) { d.Set_DWORD(0xDEADBEEFu); });
    add([](COvfData& d) { d.Set_UINT(0xFFFFFFFFu); });
    add([](COvfData& d) { d.Set_long(std::numeric_limits<long>::min()); });
    add([](COvfData& d) { d.Set_float(-0.1f); });
    add([](COvfData& d) { d.Set_string("text with \xc3\xa4 umlaut"); });
    add([](COvfData& d) { d.Set_string(""); });
    add([](COvfData& d) {
        const BYTE bytes[] = {0, 1, 2, 0xFF};
        d.Set_Buffer(bytes, sizeof bytes);
    });
    group.Add(7, 0xFFFFFFFFu);
    return group;
}

std::vector<BYTE> Encoded(const COvfDataGroup& group) {
    std::vector<BYTE> out;
    group.Encode(out);
    return out;
}

TEST(OvfDataGroup, IndexOfAbsentIdIsNegativeAndOfARepeatedIdTheFirst) {
    COvfDataGroup group;
    group.Add(1, kIdA);
    group.Add(static_cast<short>(2), kIdB);
    group.Add("three", kIdA);
    EXPECT_EQ(group.GetSize(), 3);
    EXPECT_LT(group.GetIndex(kIdC), 0);
    EXPECT_EQ(group.GetIndex(kIdA), 0);
    EXPECT_EQ(group.GetIndex(kIdB), 1);
    EXPECT_EQ(group[kIdA].Get_int(), 1);
    EXPECT_EQ(group.GetID(2), kIdA);
    EXPECT_EQ(group.GetAt(1).GetKind(), COvfData::kShort);
}

TEST(OvfDataGroup, AbsentIdAndOutOfRangePositionYieldUsableEmptyItems) {
    COvfDataGroup group;
    group.Add(5, kIdA);
    EXPECT_EQ(group[kIdB].Get_int(), 0);
    EXPECT_STREQ(group[kIdB].Get_string(), "");
    EXPECT_EQ(group.GetID(-1), 0u);
    EXPECT_EQ(group.GetID(1), 0u);

    // Writing to the item of a bad position changes nothing that a later
    // call sees.
    group.GetAt(9).Set_int(99);
    EXPECT_EQ(group.GetAt(9).Get_int(), 0);
    EXPECT_EQ(group.GetSize(), 1);
    const COvfDataGroup& view = group;
    EXPECT_STREQ(view.GetAt(-3).Get_string(), "");
}

TEST(OvfDataGroup, CopyHoldsEqualItemsInTheSameOrderAndAddAppends) {
    COvfDataGroup group = EveryKind();
    COvfDataGroup copy(group);
    EXPECT_EQ(copy, group);
    for (int i = 0; i < group.GetSize(); ++i) {
        EXPECT_EQ(copy.GetAt(i), group.GetAt(i)) << i;
    }

    COvfDataGroup joined;
    joined.Add("first", kIdC);
    joined.Add(2.5f, kIdA);
    EXPECT_EQ(joined.GetAt(1).GetKind(), COvfData::kFloat);
    EXPECT_EQ(joined.GetAt(1).Get_float(), 2.5f);
    joined.RemoveAll();
    joined.Add("first", kIdC);
    joined.Add(group);
    joined.Add(joined);  // appending itself doubles it
    ASSERT_EQ(joined.GetSize(), 2 * (group.GetSize() + 1));
    EXPECT_EQ(joined.GetAt(1), group.GetAt(0));
    EXPECT_EQ(joined.GetAt(group.GetSize() + 1).m_nID, kIdC);

    copy.RemoveAll();
    EXPECT_EQ(copy.GetSize(), 0);
    EXPECT_EQ(group.GetSize(), EveryKind().GetSize());
    EXPECT_FALSE(copy == group);
}

TEST(OvfDataGroup, EncodingRoundTripsEveryKind) {
    COvfDataGroup group = EveryKind();
    std::vector<BYTE> bytes = Encoded(group);
    EXPECT_EQ(bytes.size(), group.EncodedSize());

    COvfDataGroup decoded;
    ASSERT_TRUE(decoded.Decode(bytes.data(), bytes.size()));
    EXPECT_EQ(decoded, group);
    EXPECT_EQ(Encoded(decoded), bytes);

    COvfDataGroup empty;
    std::vector<BYTE> none = Encoded(empty);
    EXPECT_EQ(none, (std::vector<BYTE>{0, 0, 0, 0}));
    decoded.Add(1, kIdA);
    ASSERT_TRUE(decoded.Decode(none.data(), none.size()));
    EXPECT_EQ(decoded.GetSize(), 0);
}

TEST(OvfDataGroup, EncodingIsLittleEndianWithExplicitSizes) {
    COvfDataGroup group;
    group.Add(0x01020304, 0x0A0B0C0D);
    group.Add("hi", 2);
    std::vector<BYTE> expected = {
        2,    0,    0,    0,                // count
        1,    0x0D, 0x0C, 0x0B, 0x0A,       // int, id
        0x04, 0x03, 0x02, 0x01,             // value
        10,   2,    0,    0,    0,          // string, id
        2,    0,    0,    0,    'h',  'i',  // length, bytes
    };
    EXPECT_EQ(Encoded(group), expected);
}

TEST(OvfDataGroup, EveryTruncationOfAValidEncodingIsRefused) {
    std::vector<BYTE> bytes = Encoded(EveryKind());
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // An exact-size copy so that the sanitizer sees any read past it.
        std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        COvfDataGroup group;
        group.Add(1, kIdA);
        EXPECT_FALSE(group.Decode(cut.data(), cut.size())) << size;
        EXPECT_EQ(group.GetSize(), 0) << size;
    }
}

struct Corrupt {
    const char* name;
    std::vector<BYTE> bytes;
};

class CorruptTest : public ::testing::TestWithParam<Corrupt> {};

TEST_P(CorruptTest, IsRefusedAndLeavesTheGroupEmpty) {
    const std::vector<BYTE>& bytes = GetParam().bytes;
    COvfDataGroup group;
    group.Add(1, kIdA);
    EXPECT_FALSE(group.Decode(bytes.empty() ? nullptr : bytes.data(), bytes.size()));
    EXPECT_EQ(group.GetSize(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CorruptTest,
    ::testing::Values(
        Corrupt{"Empty", {}}, Corrupt{"ShortCount", {1, 0}},
        Corrupt{"UnknownKind", {1, 0, 0, 0, 12, 1, 0, 0, 0}},
        Corrupt{"HugeCount", {0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0}},
        Corrupt{"CountAboveItems", {2, 0, 0, 0, 1, 1, 0, 0, 0, 5, 0, 0, 0}},
        Corrupt{"StringLengthPastEnd", {1, 0, 0, 0, 10, 1, 0, 0, 0, 9, 0, 0, 0, 'a', 'b'}},
        Corrupt{"StringLengthWraps", {1, 0, 0, 0, 10, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        Corrupt{"BufferAboveWordLength", {1, 0, 0, 0, 11, 1, 0, 0, 0, 0x00, 0x00, 0x01, 0x00}},
        Corrupt{"NumberCutShort", {1, 0, 0, 0, 8, 1, 0, 0, 0, 1, 2, 3, 4}},
        Corrupt{"BytesLeftOver", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<Corrupt>& info) { return info.param.name; });

}  // namespace
