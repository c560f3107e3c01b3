// Guards the network message on loopback: the block of each datagram byte
// for byte, the repeat count, the broadcast address and port from the
// settings, a named host, cutting on a character, and a host that cannot be
// reached counting as failed.
#include "ovwarn/ovnetmsg.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ovwarn/netmessageblock.h"
#include "senderlog.h"
#include "support/tempdir.h"

namespace {

const auto* const kLogEnvironment =
    ::testing::AddGlobalTestEnvironment(new sendertest::SenderLogEnvironment("netmsg"));

// A UDP socket on 127.0.0.1 that the settings point the sender at.
class NetMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len), 0);
        port_ = ntohs(a.sin_port);
        WriteText(home_.file("ampwarden.ini"), "[WARNING]\nnetmsgport=" + std::to_string(port_) +
                                                   "\nnetmsgbroadcast=127.0.0.1\n");
    }
    void TearDown() override { close(fd_); }

    // The datagrams that arrived, each as its bytes.
    std::vector<std::string> Received() {
        std::vector<std::string> out;
        pollfd p = {fd_, POLLIN, 0};
        while (poll(&p, 1, 500) > 0) {
            char buf[2048];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n < 0) {
                break;
            }
            out.emplace_back(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    ProgramHome home_{"netmsg"};
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(NetMessageTest, EveryoneGetsTheBlockCountTimesAtTheBroadcastAddress) {
    COvNetMsg sender;
    EXPECT_EQ(sender.SendMsg("A", "hi", "", 3), 3);
    const std::string block("A\0*\0hi\0", 7);
    EXPECT_EQ(Received(), std::vector<std::string>(3, block));

    // The worker's "*": one more zero byte.
    EXPECT_EQ(sender.SendMsg("HostName:ups1", "Mains failed", "*", 1), 1);
    const std::vector<std::string> got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::string("HostName:ups1\0*\0Mains failed\0\0", 30));
    NetMessage message;
    ASSERT_TRUE(
        ParseNetMessageBlock(reinterpret_cast<const BYTE*>(got[0].data()), got[0].size(), message));
    EXPECT_EQ(message.from, "HostName:ups1");
    EXPECT_EQ(message.target, "*");
    EXPECT_EQ(message.text, "Mains failed");
}

TEST_F(NetMessageTest, ANamedHostGetsItDirectly) {
    WriteText(home_.file("ampwarden.ini"),
              "[WARNING]\nnetmsgport=" + std::to_string(port_) + "\nnetmsgbroadcast=127.0.0.2\n");
    COvNetMsg sender;
    EXPECT_EQ(sender.SendMsg("me", "text", "127.0.0.1", 2), 2);
    const std::string block = std::string("me\0", 3) + "127.0.0.1" + std::string("\0text\0\0", 7);
    EXPECT_EQ(Received(), std::vector<std::string>(2, block));
    EXPECT_EQ(sender.SendMsg("me", "text", "localhost", 0), 0);
    EXPECT_TRUE(Received().empty());
}

TEST_F(NetMessageTest, ALongTextIsCutOnACharacterToFitTheBlock) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "\xc3\xa9";  // é
    }
    COvNetMsg sender;
    EXPECT_EQ(sender.SendMsg("from", text.c_str(), "", 1), 1);
    const std::vector<std::string> got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_LE(got[0].size(), kNetMessageBlockSize);
    NetMessage message;
    ASSERT_TRUE(
        ParseNetMessageBlock(reinterpret_cast<const BYTE*>(got[0].data()), got[0].size(), message));
    // 512 less "from", "*" and three zeros leaves 505: 252 whole characters.
    EXPECT_EQ(message.text, text.substr(0, 504));
}

TEST_F(NetMessageTest, AHostThatCannotBeReachedIsAFailure) {
    COvNetMsg sender;
    const std::string tooLong(300, 'h');  // no host name is that long
    EXPECT_EQ(sender.SendMsg("A", "hi", tooLong.c_str(), 3), -1);
    EXPECT_TRUE(Received().empty());
}

// A host name with a line break is named in the failure line escaped: as it
// stood it ended that line and forged one of its own.
TEST_F(NetMessageTest, AFailureLineNamesTheHostEscaped) {
    COvNetMsg sender;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(sender.SendMsg("A", "hi", "no.such.host\n[forged] line", 1), -1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no.such.host\\x0A[forged] line"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n[forged]"), std::string::npos) << log;
}

TEST(NetMessageBlock, ReadsOnlyWholeBlocks) {
    NetMessage m;
    const struct {
        std::string bytes;
        bool ok;
        const char* text;
    } cases[] = {
        {std::string("a\0b\0c\0", 6), true, "c"},
        {std::string("a\0b\0c", 5), true, "c"},  // the text runs to the end
        {std::string("a\0b\0", 4), true, ""},
        {std::string("a\0b", 3), false, ""},
        {std::string("ab", 2), false, ""},
        {std::string(""), false, ""},
        {std::string(513, '\0'), false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            ParseNetMessageBlock(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size(), m),
            c.ok)
            << c.bytes.size();
        if (c.ok) {
            EXPECT_EQ(m.text, c.text);
        }
    }
}

}  // namespace
