// Guards what the agent tells a user whose agent cannot join the channel:
// outside the group, the command that adds this very account; without the
// group, how to create it; root, or a member, the plain engine failure (the
// group is not what stops them).
#include "awsevui/channeladvice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct AdviceCase {
    const char* name;
    ChannelAccess access;
    std::vector<std::string> says;
    std::vector<std::string> saysNot;
};

void PrintTo(const AdviceCase& c, std::ostream* out) {
    *out << c.name;
}

class ChannelAdviceTest : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(ChannelAdviceTest, TheMessageFitsTheAccount) {
    const AdviceCase& c = GetParam();
    const std::string message = ChannelFailureMessage(c.access);
    for (const std::string& words : c.says) {
        EXPECT_NE(message.find(words), std::string::npos) << words << "\n" << message;
    }
    for (const std::string& words : c.saysNot) {
        EXPECT_EQ(message.find(words), std::string::npos) << words << "\n" << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, ChannelAdviceTest,
    ::testing::Values(AdviceCase{"OutsideTheGroup",
                                 {true, false, false, "alice"},
                                 {"The account alice is not a member of the group \"ampwarden\"",
                                  "sudo usermod -aG ampwarden alice", "log out and log in again"},
                                 {"groupadd"}},
                      AdviceCase{"NoGroup",
                                 {false, false, false, "bob"},
                                 {"sudo groupadd --system ampwarden",
                                  "sudo usermod -aG ampwarden bob", "restart the service"},
                                 {"%s", "%d"}},
                      AdviceCase{"Member",
                                 {true, true, false, "carol"},
                                 {"local message engine init fail!"},
                                 {"usermod"}},
                      AdviceCase{"Root",
                                 {false, false, true, "root"},
                                 {"local message engine init fail!"},
                                 {"usermod", "groupadd"}}),
    [](const ::testing::TestParamInfo<AdviceCase>& info) { return std::string(info.param.name); });

}  // namespace
