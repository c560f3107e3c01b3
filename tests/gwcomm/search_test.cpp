// Guards the network search: a range search finds exactly the addresses
// whose port speaks the protocol (both ends included), the discovery
// datagram is answered by a running server, and item 774's range is checked.
// Only loopback addresses are used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gwcomm/netsearch.h"
#include "gwcomm/upsserver.h"
#include "netfixture.h"

namespace {

using gwnet::Loopback;

// A listener that answers anything with a line that is not the protocol's.
class OtherService {
public:
    OtherService(const char* address, int port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address, &sa.sin_addr);
        ok = bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(m_fd, 4) == 0;
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (WaitReadable(m_fd, 20) == 1) {
                    const int c = accept(m_fd, nullptr, nullptr);
                    if (c >= 0) {
                        send(c, "HTTP/1.0 400 Bad\r\n", 18, MSG_NOSIGNAL);
                        close(c);
                    }
                }
            }
        });
    }
    ~OtherService() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    bool ok = false;

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

UpsServerSettings ServerOn(const char* address, int port) {
    UpsServerSettings s;
    s.listenAddress = address;
    s.port = port;
    s.password = "code1234";
    return s;
}

TEST(NetSearch, RangeFindsOnlyProtocolServersBothEndsIncluded) {
    const int port = gwnet::FreePort("127.0.0.2");
    CUpsServer first, last;
    ASSERT_EQ(first.Start(ServerOn("127.0.0.2", port)), 1);
    ASSERT_EQ(last.Start(ServerOn("127.0.0.5", port)), 1);
    OtherService other("127.0.0.3", port);
    ASSERT_TRUE(other.ok);
    std::vector<std::string> found;
    const int n = CNetSearch::SearchRange(Loopback(2), Loopback(5), port, 1000,
                                          [&](const std::string& a) { found.push_back(a); });
    std::sort(found.begin(), found.end());
    EXPECT_EQ(n, 2);
    EXPECT_EQ(found, (std::vector<std::string>{"127.0.0.2", "127.0.0.5"}));
    // A single address, and a range that ends just before the server.
    found.clear();
    EXPECT_EQ(CNetSearch::SearchRange(Loopback(5), Loopback(5), port, 1000,
                                      [&](const std::string& a) { found.push_back(a); }),
              1);
    EXPECT_EQ(CNetSearch::SearchRange(Loopback(3), Loopback(4), port, 1000,
                                      [&](const std::string& a) { found.push_back(a); }),
              0);
    EXPECT_EQ(found.size(), 1u);
}

TEST(NetSearch, RefusesReversedAndOversizedRanges) {
    auto none = [](const std::string&) { FAIL(); };
    EXPECT_EQ(CNetSearch::SearchRange(Loopback(5), Loopback(4), 1, 100, none), 0);
    EXPECT_EQ(
        CNetSearch::SearchRange(Loopback(1), Loopback(1) + CNetSearch::kMaxRange, 1, 100, none), 0);
    struct Case {
        std::uint32_t from, to;
        std::size_t length;
        bool ok;
    };
    const Case cases[] = {
        {Loopback(1), Loopback(10), 8, true},       {Loopback(1), Loopback(1), 8, true},
        {Loopback(1), Loopback(255), 8, true},      {Loopback(10), Loopback(1), 8, false},
        {Loopback(0), Loopback(0) + 256, 8, false}, {Loopback(1), Loopback(2), 7, false}};
    for (const Case& c : cases) {
        unsigned char buf[8];
        std::memcpy(buf, &c.from, 4);
        std::memcpy(buf + 4, &c.to, 4);
        std::uint32_t from = 0, to = 0;
        EXPECT_EQ(CNetSearch::DecodeRange(buf, c.length, from, to), c.ok) << c.from << " " << c.to;
        if (c.ok) {
            EXPECT_EQ(from, c.from);
            EXPECT_EQ(to, c.to);
        }
    }
}

TEST(NetSearch, DiscoveryDatagramIsAnsweredByARunningServer) {
    const int port = gwnet::FreePort();
    std::vector<std::string> found;
    auto collect = [&](const std::string& a) { found.push_back(a); };
    // Nobody there yet.
    EXPECT_EQ(CNetSearch::SearchBroadcast("127.0.0.1", port, 200, collect), 0);
    CUpsServer server;
    ASSERT_EQ(server.Start(ServerOn("127.0.0.1", port)), 1);
    EXPECT_EQ(CNetSearch::SearchBroadcast("127.0.0.1", port, 500, collect), 1);
    EXPECT_EQ(found, (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_EQ(CNetSearch::SearchBroadcast("no address", port, 100, collect), -1);
    // A datagram that is not the request gets no answer.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(Loopback(1));
    sendto(fd, "HELLO\n", 6, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    EXPECT_EQ(WaitReadable(fd, 300), 0);
    close(fd);
}

}  // namespace
