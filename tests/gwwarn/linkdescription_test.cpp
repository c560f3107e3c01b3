// Guards the link description of recorded events: at start and on the base
// settings' closing item, for every link kind and port code; a UPS on a
// serial port is named by its port, a remote one by its address.
#include "gwwarn/linkdescription.h"

#include <gtest/gtest.h>

#include "contracts/items.h"
#include "contracts/ovfdatagroup.h"

namespace {

struct LinkCase {
    int kind;
    int port;
    const char* atStart;
    const char* onChange;  // nullptr: left as it was
};

TEST(LinkDescription, FollowsTheLinkKindAndPort) {
    const LinkCase cases[] = {
        {1, 301, "USB", "USB"},           {1, 300, "Auto", "Auto"},
        {3, 300, "Auto", "Auto"},         {3, 4, "COM4", "COM4"},
        {2, 300, "10.0.0.7", "10.0.0.7"}, {0, 300, "10.0.0.7", nullptr},
        {7, 300, "10.0.0.7", nullptr},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << "/" << c.port);
        EXPECT_EQ(StartLinkDescription(c.kind, c.port, "10.0.0.7"), c.atStart);
        std::optional<std::string> changed = ChangedLinkDescription(c.kind, c.port, "10.0.0.7");
        EXPECT_EQ(changed.has_value(), c.onChange != nullptr);
        if (changed && c.onChange) {
            EXPECT_EQ(*changed, c.onChange);
        }
    }
}

TEST(LinkDescription, MissingItemsTakeTheirDefaults) {
    COvfDataGroup none;
    LinkItems items = LinkItems::From(none);
    EXPECT_EQ(StartLinkDescription(items.kind, items.port, items.address), "Auto");
    COvfDataGroup stored;
    stored.Add(2, kItemLink);
    stored.Add("ups.example", kItemIp);
    items = LinkItems::From(stored);
    EXPECT_EQ(items.kind, 2);
    EXPECT_EQ(items.port, 300);
    EXPECT_EQ(items.address, "ups.example");
}

}  // namespace
