// Guards the network search's checks and request, the result list's one
// row per address, and the dotted addresses that every address field takes.
#include <gtest/gtest.h>

#include <cstring>

#include "contracts/items.h"
#include "gwconfig/ipv4text.h"
#include "gwconfig/searchmodel.h"

namespace {

struct RangeCase {
    const char* name;
    const char* from;
    const char* to;
    const char* message;  // "" when accepted
    int steps;
};

class SearchRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SearchRange, ChecksTheRangeBeforeSearching) {
    const RangeCase& c = GetParam();
    CSearchModeModel model;
    model.broadcast = false;
    model.from = c.from;
    model.to = c.to;
    std::string message;
    EXPECT_EQ(model.Accept(&message), *c.message == '\0');
    EXPECT_EQ(message, c.message);
    if (*c.message == '\0') {
        EXPECT_EQ(model.ProgressSteps(), c.steps);
    }
}

const RangeCase kRanges[] = {
    {"ten_addresses", "192.168.0.1", "192.168.0.10", "", 10},
    {"difference_254", "192.168.0.1", "192.168.0.255", "", 10},  // difference 254
    {"difference_255", "192.168.0.1", "192.168.1.0",
     "The amount of IP address can not more then 254!", 0},
    {"one_address", "10.0.0.9", "10.0.0.9", "", 0},  // one address: no progress
    {"reversed", "192.168.0.10", "192.168.0.1", "End ip Address less then start ip address!", 0},
    {"from_zero", "0.0.0.0", "192.168.0.1", "The IP address is Invalid!", 0},
    {"to_zero", "192.168.0.1", "0.0.0.0", "The IP address is Invalid!", 0},
    {"letters", "192.168.0.x", "192.168.0.9", "The IP address is Invalid!", 0},
    {"five_parts", "192.168.0.1.2", "192.168.0.9", "The IP address is Invalid!", 0},
    // The order of the octets decides, not the text.
    {"octet_order", "9.0.0.0", "10.0.0.0", "The amount of IP address can not more then 254!", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, SearchRange, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SearchRequest, BroadcastOrTheRangeInThisMachinesOrder) {
    CSearchModeModel model;
    std::string message;
    ASSERT_TRUE(model.Accept(&message));
    COvfDataGroup broadcast = model.Request();
    ASSERT_EQ(broadcast.GetSize(), 1);
    EXPECT_EQ(broadcast.GetID(0), kItemSearchBroadcast);
    EXPECT_EQ(broadcast.GetAt(0).Get_int(), 1);
    EXPECT_EQ(model.ProgressSteps(), 10);

    model.broadcast = false;
    model.from = "127.0.0.1";
    model.to = "127.0.0.3";
    ASSERT_TRUE(model.Accept(&message));
    COvfDataGroup range = model.Request();
    ASSERT_EQ(range.GetSize(), 1);
    EXPECT_EQ(range.GetID(0), kItemSearchRange);
    ASSERT_EQ(range.GetAt(0).Get_BufferLength(), 8);
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::memcpy(&from, range.GetAt(0).Get_Buffer(), 4);
    std::memcpy(&to, range.GetAt(0).Get_Buffer() + 4, 4);
    EXPECT_EQ(from, 0x7F000001u);
    EXPECT_EQ(to, 0x7F000003u);
}

TEST(SearchResults, AnAddressReportedTwiceIsListedOnce) {
    CSearchResults results;
    EXPECT_TRUE(results.Add("127.0.0.2"));
    EXPECT_TRUE(results.Add("127.0.0.3"));
    EXPECT_FALSE(results.Add("127.0.0.2"));
    EXPECT_FALSE(results.Add(""));
    EXPECT_EQ(results.Addresses(), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
}

TEST(Ipv4Text, FourNumbersUpTo255) {
    struct {
        const char* text;
        bool ok;
        std::uint32_t value;
    } cases[] = {
        {"192.168.0.5", true, 0xC0A80005},
        {" 10.0.0.1 ", true, 0x0A000001},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"001.002.003.004", true, 0x01020304},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.256", false, 0},
        {"1.2..4", false, 0},
        {"1.2.3.4.", false, 0},
        {"a.b.c.d", false, 0},
        {"1.2.3.4a", false, 0},
        {"1. 2.3.4", false, 0},
        {"0001.2.3.4", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t value = 0;
        EXPECT_EQ(ParseIpv4(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_EQ(Ipv4Text(0xC0A80005), "192.168.0.5");
}

}  // namespace
