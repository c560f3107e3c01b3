// Guards what a local user outside the service's group is told, tried as
// that user: a child that drops to uid 65534 finds the channel that root's
// service made closed, and gets the message that says why and what to run;
// its own member cannot join. Root and the channel's own account are not
// held up.
#include "gwconfig/channelaccess.h"

#include <gtest/gtest.h>

#include "consolefixture.h"
#include "contracts/ovlmsg.h"
#include "gwcomm/upssimfixture.h"
#include "ovapi/sharedaccess.h"
#include "support/stranger.h"

namespace {

TEST(ChannelAccess, AStrangerIsToldWhyAndHowToFixIt) {
    if (!Stranger::IsRoot()) {
        GTEST_SKIP() << "needs root to become another user";
    }
    consoletest::ConsoleHome home;
    upssim::Peer service;
    ASSERT_TRUE(service.Join(kMainChannelName));
    EXPECT_EQ(ChannelAccessProblem(kMainChannelName), "");

    Stranger stranger([] {
        std::string problem = ChannelAccessProblem(kMainChannelName);
        COvLMsg member;
        if (member.InitEngine(kMainChannelName, CUIntArray(), nullptr, 0, 1024, 128) != 0) {
            return std::string("joined");
        }
        // One line for the pipe.
        for (char& c : problem) {
            if (c == '\n') {
                c = '|';
            }
        }
        return problem;
    });
    ASSERT_TRUE(stranger.ran());
    const std::string& said = stranger.said();
    gid_t gid = 0;
    if (FindAccessGroup(&gid)) {
        EXPECT_NE(said.find("only members of the group \"ampwarden\""), std::string::npos) << said;
        EXPECT_NE(said.find("sudo usermod -aG ampwarden nobody"), std::string::npos) << said;
    } else {
        EXPECT_NE(said.find("this computer has no group \"ampwarden\""), std::string::npos) << said;
        EXPECT_NE(said.find("sudo groupadd --system ampwarden"), std::string::npos) << said;
        EXPECT_NE(said.find("sudo usermod -aG ampwarden nobody"), std::string::npos) << said;
    }
}

}  // namespace
