// Guards the [NETWORK] settings of the network link: safe defaults when the
// file or a key is missing, and each key read when present.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "contracts/items.h"
#include "gwcomm/networksettings.h"
#include "netfixture.h"
#include "ovapi/profile.h"
#include "ovapi/settingstable.h"

namespace {

TEST(NetworkSettings, MissingFileKeepsTheSafeDefaults) {
    const std::string missing = "/nonexistent/aw_gwnet/ampwarden.ini";
    UpsServerSettings server;
    ReadServerFileSettings(server, missing);
    EXPECT_EQ(server.listenAddress, "0.0.0.0");
    EXPECT_FALSE(server.allowAnonymousRead);
    EXPECT_FALSE(server.allowCommands);
    EXPECT_EQ(server.maxClients, 1024);
    EXPECT_EQ(server.maxWaitingPerAddress, 16);
    EXPECT_EQ(server.loginTimeoutMs, 10000);
    EXPECT_EQ(server.upsName, "ups");
    RemoteSettings remote;
    ReadRemoteFileSettings(remote, missing);
    EXPECT_EQ(remote.upsName, "");
    EXPECT_EQ(remote.username, "monitor");
    EXPECT_EQ(ReadSearchBroadcast(missing), "255.255.255.255");
}

TEST(NetworkSettings, ReadsEachKey) {
    const std::string dir = gwnet::TempDir();
    const std::string file = dir + "/ampwarden.ini";
    using K = SettingKey;
    struct Key {
        SettingKey key;
        const char* value;
    };
    const SettingRow& listen = *FindSetting(kItemNetListen);
    ASSERT_EQ(OvWriteProfileString(listen.section, listen.key, "127.0.0.1", file.c_str()), 1);
    for (const Key& k : {Key{K::kNetAnonymous, "1"}, Key{K::kNetInstCmd, "1"},
                         Key{K::kNetBroadcast, "127.255.255.255"}, Key{K::kNetUpsName, "rack"},
                         Key{K::kNetUserName, ""}, Key{K::kNetMaxClients, "2000"},
                         Key{K::kNetMaxPerAddress, "4"}, Key{K::kNetLoginTimeout, "3"}}) {
        const SettingRow& row = *FindSetting(k.key);
        ASSERT_EQ(OvWriteProfileString(row.section, row.key, k.value, file.c_str()), 1);
    }
    UpsServerSettings server;
    ReadServerFileSettings(server, file);
    EXPECT_EQ(server.listenAddress, "127.0.0.1");
    EXPECT_TRUE(server.allowAnonymousRead);
    EXPECT_TRUE(server.allowCommands);
    EXPECT_EQ(server.maxClients, 2000);
    EXPECT_EQ(server.maxWaitingPerAddress, 4);
    EXPECT_EQ(server.loginTimeoutMs, 3000);
    // One name for the UPS: served under it here, looked for under it by a
    // monitoring computer.
    EXPECT_EQ(server.upsName, "rack");
    EXPECT_EQ(ServerSettingsFor(7000, "code", file).upsName, "rack");
    RemoteSettings remote;
    ReadRemoteFileSettings(remote, file);
    EXPECT_EQ(remote.upsName, "rack");
    EXPECT_EQ(remote.username, "monitor");  // an empty name is no name
    EXPECT_EQ(ReadSearchBroadcast(file), "127.255.255.255");
    // Only 1 switches a permission on; numbers out of range and names that a
    // request could not carry keep the defaults.
    struct Bad {
        SettingKey key;
        const char* value;
    };
    for (const Bad& b : {Bad{K::kNetAnonymous, "yes"}, Bad{K::kNetMaxClients, "0"},
                         Bad{K::kNetMaxClients, "100000"}, Bad{K::kNetMaxPerAddress, "-1"},
                         Bad{K::kNetLoginTimeout, "301"}, Bad{K::kNetUpsName, "my ups"},
                         Bad{K::kNetUpsName, "a\"b"}}) {
        const SettingRow& row = *FindSetting(b.key);
        OvWriteProfileString(row.section, row.key, b.value, file.c_str());
    }
    const UpsServerSettings bad = ServerSettingsFor(7000, "code", file);
    EXPECT_EQ(bad.port, 7000);
    EXPECT_EQ(bad.password, "code");
    EXPECT_FALSE(bad.allowAnonymousRead);
    EXPECT_EQ(bad.maxClients, 1024);
    EXPECT_EQ(bad.maxWaitingPerAddress, 16);
    EXPECT_EQ(bad.loginTimeoutMs, 10000);
    EXPECT_EQ(bad.upsName, "ups");
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
