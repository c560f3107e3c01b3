// Guards what the publisher takes from outside: only the battery tests and
// the beeper are heard on a command topic (never a turn-off or its cancel),
// only client ids a topic can carry get one, and the broker and listen
// settings are read as URLs and addresses or refused with a reason. The
// state is retained and sent again only when its text changes.
#include <gtest/gtest.h>

#include "contracts/items.h"
#include "gwpublish/mqttcommand.h"
#include "gwpublish/mqttstate.h"
#include "gwpublish/publishsettings.h"

namespace {

TEST(MqttCommand, OnlyTheBatteryTestsAndTheBeeperAreHeard) {
    const struct {
        const char* payload;
        UINT item;  // 0: refused
    } cases[] = {
        {"test.battery.start.quick", kItemCmdUpsSelfTest},
        {" test.battery.start.deep\n", kItemCmdUpsSelfTest},
        {"test.battery.stop", kItemCmdUpsSelfTest},
        {"beeper.toggle", kItemCmdUpsBeeper},
        {"shutdown.stop", 0},
        {"shutdown.return", 0},
        {"load.off", 0},
        {"refuse", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        const std::optional<COvfDataGroup> group = MqttCommandGroup(c.payload);
        EXPECT_EQ(group.has_value(), c.item != 0) << c.payload;
        if (group) {
            ASSERT_EQ(group->GetSize(), 1);
            EXPECT_EQ(group->GetID(0), c.item) << c.payload;
        }
    }
    EXPECT_EQ(MqttCommandTopics("ampwarden/h", {"ha", "bad/id", "wild+", "#", "", "ops-1"}),
              (std::vector<std::string>{"ampwarden/h/command/ha", "ampwarden/h/command/ops-1"}));
}

TEST(PublishSettings, BrokerUrlsAndListenAddressesAreReadOrRefused) {
    bool tls = false;
    std::string host, why;
    int port = 0;
    EXPECT_TRUE(ParseBrokerUrl("mqtt://broker.lan", &tls, &host, &port, &why));
    EXPECT_EQ(host, "broker.lan");
    EXPECT_EQ(port, 1883);
    EXPECT_TRUE(ParseBrokerUrl("mqtts://[::1]:8884", &tls, &host, &port, &why));
    EXPECT_TRUE(tls);
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 8884);
    for (const char* bad : {"http://broker", "mqtt://", "mqtt://h:0", "mqtt://h:99999",
                            "mqtt://user@h", "mqtt://h:12a"}) {
        EXPECT_FALSE(ParseBrokerUrl(bad, &tls, &host, &port, &why)) << bad;
        EXPECT_FALSE(why.empty());
    }
    EXPECT_TRUE(ParseListenAddress("127.0.0.1:9199", &host, &port, &why));
    EXPECT_EQ(port, 9199);
    for (const char* bad : {"127.0.0.1", "localhost:9199", "0.0.0.0:abc"}) {
        EXPECT_FALSE(ParseListenAddress(bad, &host, &port, &why)) << bad;
    }
}

TEST(MqttState, ValuesAreSentOnlyWhenTheirTextChanges) {
    CMqttState state({"p", "h", "ups", "homeassistant", "1"}, {{1058, {"AC Fail", 2}}});
    COvfDataGroup stored;
    stored.Add(0, kItemDisconnected);
    stored.Add(0, kItemMainsFailed);
    const std::vector<MqttMessage> start = state.Start(stored);
    EXPECT_NE(std::find(start.begin(), start.end(), MqttMessage{"p/status", "on line", true}),
              start.end());
    COvfData load;
    load.m_nID = kItemOutputLoad;
    load.Set_float(23.2f);
    EXPECT_EQ(state.Take(load), (std::vector<MqttMessage>{{"p/load", "23", true}}));
    load.Set_float(23.4f);
    EXPECT_TRUE(state.Take(load).empty()) << "the same text is not sent again";
    COvfData mains;
    mains.m_nID = kItemMainsFailed;
    mains.Set_int(1);
    EXPECT_EQ(state.Take(mains), (std::vector<MqttMessage>{{"p/status", "on battery", true},
                                                           {"p/ups_status", "OB", true},
                                                           {"p/on_battery", "ON", true}}));
    COvfData readings;
    readings.m_nID = kItemReadings;
    readings.Set_int(7);
    EXPECT_TRUE(state.Take(readings).empty()) << "nothing on a timer";
}

}  // namespace
