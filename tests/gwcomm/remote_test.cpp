// Guards the remote-UPS driver: the mapping of ups.status and the variables,
// following a server's changes, stale data and a lost server as failed polls,
// refused logins, commands, hostile servers (endless lines, silence), and the
// server's change notices: heard at once, forged ones at most an extra poll.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "gwcomm/remotedriver.h"
#include "gwcomm/remotepushlistener.h"
#include "gwcomm/upsserver.h"
#include "netfixture.h"
#include "support/eventually.h"

namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

struct MapCase {
    const char* status;
    bool valid;
    int mains, low, bypass, failed, test, shutdown, overload;
};

class MapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapTest, MapsStatusWords) {
    const MapCase& c = GetParam();
    UpsStatus s;
    ASSERT_EQ(CRemoteDriver::MapVariables({{"ups.status", c.status}}, s), c.valid) << c.status;
    if (!c.valid) {
        return;
    }
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.mainsFailed, c.mains) << c.status;
    EXPECT_EQ(s.batteryLow, c.low) << c.status;
    EXPECT_EQ(s.onBypass, c.bypass) << c.status;
    EXPECT_EQ(s.upsFailed, c.failed) << c.status;
    EXPECT_EQ(s.selfTestRunning, c.test) << c.status;
    EXPECT_EQ(s.shutdownActive, c.shutdown) << c.status;
    EXPECT_EQ(s.overload, c.overload) << c.status;
}

INSTANTIATE_TEST_SUITE_P(Status, MapTest,
                         ::testing::Values(MapCase{"OL", true, 0, 0, 0, 0, 0, 0, 0},
                                           MapCase{"OL CHRG", true, 0, 0, 0, 0, 0, 0, 0},
                                           MapCase{"OB DISCHRG", true, 1, 0, 0, 0, 0, 0, 0},
                                           MapCase{"OB LB", true, 1, 1, 0, 0, 0, 0, 0},
                                           MapCase{"OL BYPASS", true, 0, 0, 1, 0, 0, 0, 0},
                                           MapCase{"OL OVER", true, 0, 0, 0, 0, 0, 0, 1},
                                           MapCase{"OL CAL", true, 0, 0, 0, 0, 1, 0, 0},
                                           MapCase{"OFF", true, 0, 0, 0, 0, 0, 1, 0},
                                           MapCase{"FSD OB LB", true, 1, 1, 0, 0, 0, 1, 0},
                                           MapCase{"OL ALARM RB", true, 0, 0, 0, 1, 0, 0, 0},
                                           MapCase{"WAIT", false}, MapCase{"", false},
                                           MapCase{"GARBAGE", false}));

TEST(RemoteMap, ReadsTheMeasurementsAndFallsBackSafely) {
    UpsStatus s;
    const Vars vars = {{"ups.status", "OL"},
                       {"input.voltage", "231.2"},
                       {"input.frequency", "49.9"},
                       {"output.voltage", "230"},
                       {"output.frequency", "50.1"},
                       {"ups.load", "42"},
                       {"battery.charge", "87.5"},
                       {"battery.temperature", "28"},
                       {"battery.voltage", "26.6"},
                       {"ups.beeper.status", "enabled"},
                       {"ups.test.result", "Test in progress"}};
    ASSERT_TRUE(CRemoteDriver::MapVariables(vars, s));
    EXPECT_FLOAT_EQ(s.inputVoltage, 231.2f);
    EXPECT_FLOAT_EQ(s.inputFrequency, 49.9f);
    EXPECT_FLOAT_EQ(s.outputVoltage, 230.0f);
    EXPECT_FLOAT_EQ(s.outputFrequency, 50.1f);
    EXPECT_FLOAT_EQ(s.outputLoad, 42.0f);
    EXPECT_FLOAT_EQ(s.batteryCapacity, 87.5f);
    EXPECT_FLOAT_EQ(s.temperature, 28.0f);  // the battery's when the UPS gives none
    EXPECT_EQ(s.batteryVoltage, 27);
    EXPECT_EQ(s.beeperOn, 1);
    EXPECT_EQ(s.selfTestRunning, 1);
    // Garbage numbers and a missing charge raise no false alarm.
    ASSERT_TRUE(CRemoteDriver::MapVariables(
        {{"ups.status", "OL"}, {"input.voltage", "lots"}, {"battery.voltage", "1e300"}}, s));
    EXPECT_FLOAT_EQ(s.inputVoltage, 0.0f);
    EXPECT_FLOAT_EQ(s.batteryCapacity, 100.0f);
    EXPECT_EQ(s.batteryVoltage, 0);
    EXPECT_FALSE(s.temperatureKnown) << "no temperature given: none published, not 0";
    ASSERT_TRUE(CRemoteDriver::MapVariables({{"ups.status", "OB LB"}}, s));
    EXPECT_FLOAT_EQ(s.batteryCapacity, 0.0f);
}

UpsStatus Online() {
    UpsStatus s;
    s.connected = true;
    s.inputVoltage = 230;
    s.batteryCapacity = 100;
    return s;
}

class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        UpsServerSettings s;
        s.listenAddress = "127.0.0.1";
        s.port = 0;
        s.password = "code1234";
        s.allowCommands = true;
        server.Update(Online());
        server.SetCommandHandler([this](const UpsCommand& c) {
            commands.push_back(c.kind);
            return 1;
        });
        ASSERT_EQ(server.Start(s), 1);
        settings.port = server.Port();
        settings.password = "code1234";
        settings.timeoutMs = 500;
    }
    CUpsServer server;
    RemoteSettings settings;
    std::vector<UpsCommandKind> commands;
};

TEST_F(RemoteTest, FollowsTheServerAndReportsStaleDataAndALostServer) {
    CRemoteDriver d(settings);
    ASSERT_EQ(d.Open(), 1);
    EXPECT_EQ(d.UpsName(), "ups");
    UpsStatus s;
    ASSERT_EQ(d.Poll(s), 1);
    EXPECT_EQ(s.mainsFailed, 0);
    UpsStatus failed = Online();
    failed.mainsFailed = 1;
    failed.batteryLow = 1;
    server.Update(failed);
    ASSERT_EQ(d.Poll(s), 1);
    EXPECT_EQ(s.mainsFailed, 1);
    EXPECT_EQ(s.batteryLow, 1);
    // The shutdown sequence of the server's computer shows as FSD.
    server.SetForcedShutdown(true);
    ASSERT_EQ(d.Poll(s), 1);
    EXPECT_EQ(s.shutdownActive, 1);
    failed.connected = false;
    server.Update(failed);
    EXPECT_EQ(d.Poll(s), 0);
    EXPECT_FALSE(s.connected);
    server.Update(Online());
    EXPECT_EQ(d.Poll(s), 1);
    // The server goes away, then comes back on the same port.
    server.Stop();
    EXPECT_EQ(d.Poll(s), 0);
    UpsServerSettings again;
    again.listenAddress = "127.0.0.1";
    again.port = settings.port;
    again.password = "code1234";
    ASSERT_EQ(server.Start(again), 1);
    EXPECT_EQ(d.Poll(s), 1);
    EXPECT_EQ(s.mainsFailed, 0);
}

TEST_F(RemoteTest, TheServerAnnouncesEachStatusChangeToADriverThatAsks) {
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    CRemoteDriver d(settings);
    d.SetChangeHandler([&] {
        std::lock_guard<std::mutex> g(m);
        ++calls;
        cv.notify_all();
    });
    ASSERT_EQ(d.Open(), 1);
    EXPECT_TRUE(d.Pushed());
    auto heard = [&](int n) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(5), [&] { return calls >= n; });
    };
    server.SetForcedShutdown(true);
    EXPECT_TRUE(heard(1));
    UpsStatus s;
    ASSERT_EQ(d.Poll(s), 1);
    EXPECT_EQ(s.shutdownActive, 1);
    // A new reading that leaves ups.status as it was is no change to announce.
    UpsStatus warmer = Online();
    warmer.inputVoltage = 231;
    server.Update(warmer);
    usleep(300 * 1000);  // deliberate: time for a notice that must not come
    server.SetForcedShutdown(false);
    EXPECT_TRUE(heard(2));
    usleep(300 * 1000);  // deliberate: and for a second one of this change
    {
        std::lock_guard<std::mutex> g(m);
        EXPECT_EQ(calls, 2);
    }
    // Without a handler nothing is asked for.
    CRemoteDriver plain(settings);
    ASSERT_EQ(plain.Open(), 1);
    EXPECT_FALSE(plain.Pushed());
}

// Forged notices: from another address, with another token or UPS, cut short
// or a flood of the right one: at most an extra poll now and then.
TEST(RemotePushListener, OnlyTheServersNoticeWithItsTokenCountsAndAFloodIsOneCallIn100Ms) {
    std::atomic<int> calls{0};
    CRemotePushListener listener;
    ASSERT_EQ(listener.Start(gwnet::Loopback(1), gwnet::Loopback(1), "ups", [&] { ++calls; }), 1);
    ASSERT_EQ(listener.Token().size(), 32u);
    auto sendFrom = [&](std::uint32_t from, const std::string& text) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        src.sin_addr.s_addr = htonl(from);
        bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(listener.Port()));
        to.sin_addr.s_addr = htonl(gwnet::Loopback(1));
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
    };
    const std::string right = std::string(kUpsChangedDatagram) + " ups " + listener.Token() + "\n";
    std::string otherToken = right;
    otherToken[otherToken.size() - 2] ^= 1;
    for (const auto& [from, text] : std::vector<std::pair<std::uint32_t, std::string>>{
             {gwnet::Loopback(2), right},
             {gwnet::Loopback(1), otherToken},
             {gwnet::Loopback(1),
              std::string(kUpsChangedDatagram) + " other " + listener.Token() + "\n"},
             {gwnet::Loopback(1), right.substr(0, right.size() - 1)},
             {gwnet::Loopback(1), ""}}) {
        sendFrom(from, text);
    }
    usleep(200 * 1000);  // deliberate: time in which a forged notice would count
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(listener.Heard(), 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 500; ++i) {
        sendFrom(gwnet::Loopback(1), right);
    }
    ASSERT_TRUE(awtest::Eventually([&] { return calls.load() >= 1 && listener.Heard() > 1; }));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_GE(calls.load(), 1);
    EXPECT_LE(calls.load(), 2 + ms / 100) << ms << " ms";
    EXPECT_GT(listener.Heard(), 1);
}

TEST_F(RemoteTest, RefusesWithoutTheRightPasswordOrUps) {
    RemoteSettings wrong = settings;
    wrong.password = "nope";
    EXPECT_EQ(CRemoteDriver(wrong).Open(), 0);
    wrong.password.clear();
    EXPECT_EQ(CRemoteDriver(wrong).Open(), 0);
    RemoteSettings other = settings;
    other.upsName = "other";
    EXPECT_EQ(CRemoteDriver(other).Open(), 0);
    RemoteSettings absent = settings;
    absent.port = gwnet::FreePort();
    CRemoteDriver d(absent);
    EXPECT_EQ(d.Open(), 0);
    UpsStatus s;
    EXPECT_EQ(d.Poll(s), 0);
}

TEST_F(RemoteTest, PassesTestsOnButNeverTurnsTheRemoteUpsOff) {
    auto d = MakeRemoteDriver(settings);
    ASSERT_EQ(d->Open(), 1);
    UpsCommand c;
    c.kind = UpsCommandKind::TestQuick;
    EXPECT_EQ(d->Command(c), 1);
    c.kind = UpsCommandKind::CancelTurnOff;
    EXPECT_EQ(d->Command(c), 1);
    for (UpsCommandKind refused :
         {UpsCommandKind::TurnOff, UpsCommandKind::TurnOffRestore, UpsCommandKind::TestMinutes}) {
        c.kind = refused;
        EXPECT_EQ(d->Command(c), 0);
    }
    EXPECT_EQ(commands, (std::vector<UpsCommandKind>{UpsCommandKind::TestQuick,
                                                     UpsCommandKind::CancelTurnOff}));
    // Still polling after the refusals.
    UpsStatus s;
    EXPECT_EQ(d->Poll(s), 1);
}

// A server that answers every request with `reply` (or stays silent when it
// is empty), on its own thread, until the test ends.
class HostileServer {
public:
    explicit HostileServer(std::string reply) : m_reply(std::move(reply)) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(gwnet::Loopback(1));
        bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(m_listen, 4);
        socklen_t len = sizeof sa;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~HostileServer() {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    int port = 0;

private:
    void Serve() {
        std::vector<int> clients;
        while (!m_stop) {
            if (WaitReadable(m_listen, 20) == 1) {
                clients.push_back(accept(m_listen, nullptr, nullptr));
            }
            for (int fd : clients) {
                char buf[4096];
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 0) == 1 && recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0 &&
                    !m_reply.empty()) {
                    send(fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
                }
            }
        }
        for (int fd : clients) {
            close(fd);
        }
    }
    std::string m_reply;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(RemoteHostile, SurvivesEndlessLinesGarbageAndSilence) {
    const std::string replies[] = {std::string(1 << 20, 'x') + "\n", "OK\n", "\"unclosed\n", ""};
    for (const std::string& reply : replies) {
        HostileServer hostile(reply);
        RemoteSettings s;
        s.port = hostile.port;
        s.password = "pw";
        s.upsName = "ups";
        s.timeoutMs = 300;
        CRemoteDriver d(s);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(d.Open(), 0) << reply.size();
        UpsStatus st;
        EXPECT_EQ(d.Poll(st), 0) << reply.size();
        EXPECT_FALSE(st.connected);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

}  // namespace
