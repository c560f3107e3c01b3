// Guards the [NETWORK] settings of the network link: safe defaults when the
// file or a key is missing, and each key read when present.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gwcomm/networksettings.h"
#include "netfixture.h"
#include "ovapi/profile.h"

namespace {

TEST(NetworkSettings, MissingFileKeepsTheSafeDefaults) {
    const std::string missing = "/nonexistent/aw_gwnet/ampwarden.ini";
    UpsServerSettings server;
    ReadServerFileSettings(server, missing);
    EXPECT_EQ(server.listenAddress, "0.0.0.0");
    EXPECT_FALSE(server.allowAnonymousRead);
    EXPECT_FALSE(server.allowCommands);
    RemoteSettings remote;
    ReadRemoteFileSettings(remote, missing);
    EXPECT_EQ(remote.upsName, "");
    EXPECT_EQ(remote.username, "monitor");
    EXPECT_EQ(ReadSearchBroadcast(missing), "255.255.255.255");
}

TEST(NetworkSettings, ReadsEachKey) {
    const std::string dir = gwnet::TempDir();
    const std::string file = dir + "/ampwarden.ini";
    struct Key {
        const char* key;
        const char* value;
    };
    for (const Key& k : {Key{kNetKeyListen, "127.0.0.1"}, Key{kNetKeyAnonymous, "1"},
                         Key{kNetKeyInstCmd, "1"}, Key{kNetKeyBroadcast, "127.255.255.255"},
                         Key{kNetKeyUpsName, "rack"}, Key{kNetKeyUserName, ""}}) {
        ASSERT_EQ(OvWriteProfileString(kNetworkSection, k.key, k.value, file.c_str()), 1);
    }
    UpsServerSettings server;
    ReadServerFileSettings(server, file);
    EXPECT_EQ(server.listenAddress, "127.0.0.1");
    EXPECT_TRUE(server.allowAnonymousRead);
    EXPECT_TRUE(server.allowCommands);
    RemoteSettings remote;
    ReadRemoteFileSettings(remote, file);
    EXPECT_EQ(remote.upsName, "rack");
    EXPECT_EQ(remote.username, "monitor");  // an empty name is no name
    EXPECT_EQ(ReadSearchBroadcast(file), "127.255.255.255");
    // Only 1 switches a permission on.
    OvWriteProfileString(kNetworkSection, kNetKeyAnonymous, "yes", file.c_str());
    ReadServerFileSettings(server, file);
    EXPECT_FALSE(server.allowAnonymousRead);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
