// Guards the idle footprint: the senders can be made and set up without
// libcurl being loaded; the first message that goes out loads it. (One test
// in its own binary, so that no earlier send has loaded it.)
#include <gtest/gtest.h>

#include <string>

#include "ovwarn/ovemailmsg.h"
#include "ovwarn/ovsmsmsg.h"
#include "ovwarn/peers.h"

namespace {

bool CurlMapped() {
    return ReadText("/proc/self/maps").find("libcurl") != std::string::npos;
}

TEST(CurlFootprint, LibcurlIsLoadedOnlyByTheFirstSend) {
    ProgramHome home("footprint");
    WriteText(home.file("ampwarden.ini"), "[WARNING]\nsendtimeout=3\n");
    const std::string server = "127.0.0.1:" + std::to_string(DownPort());
    COvEmailMsg email;
    ASSERT_EQ(email.Init(server.c_str(), "ups@example.org", "user", "password"), 1);
    COvSMSMsg sms;
    EXPECT_FALSE(CurlMapped());
    EXPECT_EQ(email.SendMsg("admin@example.org", "Hi", "body"), 0);  // nothing listens
    EXPECT_TRUE(CurlMapped());
    EXPECT_EQ(sms.SendMsg(("http://" + server + "/").c_str(), "u", "p", "5551234", "hi", ""), 0);
}

}  // namespace
