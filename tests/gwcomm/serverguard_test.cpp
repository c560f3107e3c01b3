// Guards the network UPS server against a guesser and a flood, over real
// sockets on loopback with short waits: each wrong password makes its
// address wait longer before the next one is judged, on every connection of
// that address at once; enough of them block the address, told in one log
// line, while other addresses are served; and a flood of connections from
// 256 addresses makes room from the silent ones and never from a client in
// the middle of its login.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gwcomm/upsserver.h"
#include "netfixture.h"
#include "ovapi/processpath.h"
#include "support/tempdir.h"

using gwnet::From;
using gwnet::Loopback;
using gwnet::RawClient;

namespace {

using Clock = std::chrono::steady_clock;

// The server's watch log (GwComm.dll, level 300) in a file, set up before
// the first message of this process, in a namespace of its own.
class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<TempDir>("serverguard");
        namespace_ = UseOwnNamespace("t_serverguard_");
        setenv("AMPWARDEN_HOME", home_->path().c_str(), 1);
        file_ = home_->file("gwcomm.log");
        WriteText(home_->file(ProgramBaseName() + "_OvDebug.ini"),
                  "[GwComm.dll]\nLEVEL=300\nFILE_NAME=" + file_ + "\n");
    }
    void TearDown() override {
        shm_unlink(("/" + namespace_ + "OvDebug_" + ProgramBaseName()).c_str());
        home_.reset();
    }
    static std::string Log() { return ReadText(file_); }

private:
    std::unique_ptr<TempDir> home_;
    std::string namespace_;
    static inline std::string file_;
};
const auto* const kLog = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

UpsServerSettings Settings() {
    UpsServerSettings s;
    s.listenAddress = "127.0.0.1";
    s.port = 0;
    s.password = "code1234";
    s.failDelayMs = 150;
    s.failDelayMaxMs = 600;
    s.blockAfter = 5;
    s.blockMs = 2000;
    return s;
}

UpsStatus Online() {
    UpsStatus s;
    s.connected = true;
    return s;
}

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(ServerGuard, AGuessersAddressWaitsLongerEachTimeAndIsBlockedWhileOthersGetIn) {
    CUpsServer server;
    server.Update(Online());
    ASSERT_EQ(server.Start(Settings()), 1);
    const int port = server.Port();
    const std::uint32_t guesser = Loopback(7);

    // Two connections of the guesser: a wrong password on one makes the
    // next on either wait 150 ms, then 300 ms, then 600 ms (the cap).
    RawClient a(port, From{guesser}), b(port, From{guesser});
    ASSERT_EQ(a.Ask("PASSWORD guess1"), "ERR INVALID-PASSWORD");
    Clock::time_point failed = Clock::now();
    const long long waits[] = {150, 300, 600};
    for (int i = 0; i < 3; ++i) {
        RawClient& c = i % 2 == 0 ? b : a;
        ASSERT_EQ(c.Ask("PASSWORD guess" + std::to_string(i + 2)), "ERR INVALID-PASSWORD");
        // The server counts from its reply, a moment before it arrived here.
        EXPECT_GE(MsSince(failed), waits[i] - 20) << "guess " << i + 2;
        failed = Clock::now();
    }
    // Meanwhile another address logs in at once.
    {
        RawClient other(port, From{Loopback(8)});
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(other.Ask("USERNAME u"), "OK");
        EXPECT_EQ(other.Ask("PASSWORD code1234"), "OK");
        EXPECT_LT(MsSince(start), 150);
    }

    // The fifth wrong one blocks the guesser: that connection ends, so does
    // its other one, and a new one is refused; others are served.
    RawClient c(port, From{guesser});
    ASSERT_EQ(c.Ask("PASSWORD guess5"), "ERR INVALID-PASSWORD");
    EXPECT_EQ(c.Line(), "<closed>");
    EXPECT_EQ(a.Line(), "<closed>");
    RawClient refused(port, From{guesser});
    EXPECT_EQ(refused.Line(), "<closed>");
    RawClient served(port, From{Loopback(8)});
    EXPECT_EQ(served.Ask("NETVER"), "1.3");

    // Told once, for the block, not for each guess.
    const std::string log = LogEnvironment::Log();
    EXPECT_EQ(Count(log, "127.0.0.7 blocked for 2 s after 5 wrong passwords"), 1u) << log;
    EXPECT_EQ(Count(log, "127.0.0.7"), 1u) << log;

    // The block ends on time; the count starts again with the shortest wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    RawClient back(port, From{guesser});
    EXPECT_EQ(back.Ask("USERNAME u"), "OK");
    EXPECT_EQ(back.Ask("PASSWORD code1234"), "OK");
}

TEST(ServerGuard, AFloodFrom256AddressesNeverEvictsAClientInTheMiddleOfItsLogin) {
    UpsServerSettings s = Settings();
    s.maxClients = 64;
    s.loginTimeoutMs = 20000;
    CUpsServer server;
    server.Update(Online());
    ASSERT_EQ(server.Start(s), 1);
    const int port = server.Port();

    // Computers that begin to log in, and are slow to finish.
    std::vector<std::unique_ptr<RawClient>> logging;
    for (int i = 0; i < 16; ++i) {
        logging.push_back(std::make_unique<RawClient>(port, From{Loopback(0x200 + i)}));
        ASSERT_EQ(logging.back()->Ask("USERNAME monitor"), "OK");
    }
    // A silent connection and a talkative one that never logs in.
    std::vector<int> silent = gwnet::IdleConnections(port, Loopback(0x301), 1);
    RawClient talker(port, From{Loopback(0x302)});
    ASSERT_NE(talker.Ask("VER").find("UPS server"), std::string::npos);

    // The flood: four connections from each of 256 addresses, some of
    // them saying something, none logging in.
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int a = 0; a < 256; ++a) {
        for (int k = 0; k < 4; ++k) {
            flood.push_back(std::make_unique<RawClient>(port, From{Loopback(0x10000 + a)}));
            if (k == 0) {
                flood.back()->Send("NETVER\n");
            }
        }
    }
    for (auto& c : logging) {
        EXPECT_EQ(c->Ask("PASSWORD code1234"), "OK");
    }
    EXPECT_LE(server.ClientCount(), 64);
    gwnet::CloseAll(silent);
}

}  // namespace
