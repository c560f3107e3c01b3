// Guards the network UPS server: login before any read, the protocol's
// replies and error codes (with NUT's habits: any case, blank lines, extra
// words), refused FSD and instant commands, the FSD flag during a shutdown,
// and the room it keeps: monitors first, connections that do not log in give
// way, a slow reader loses nothing and holds no one up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "gwcomm/remotedriver.h"
#include "gwcomm/upsserver.h"
#include "netfixture.h"

using gwnet::RawClient;

namespace {

UpsStatus OnlineStatus() {
    UpsStatus s;
    s.connected = true;
    s.inputVoltage = 229.5f;
    s.inputFrequency = 50.0f;
    s.outputVoltage = 230.0f;
    s.outputFrequency = 50.0f;
    s.outputLoad = 35.0f;
    s.batteryCapacity = 100.0f;
    s.temperature = 31.0f;
    s.batteryVoltage = 27;
    s.beeperOn = 1;
    return s;
}

class ServerTest : public ::testing::Test {
protected:
    UpsServerSettings Settings() {
        UpsServerSettings s;
        s.listenAddress = "127.0.0.1";
        s.port = 0;
        s.password = "code1234";
        // The wrong passwords here are not guesses: no wait between them
        // (the brake on guessing has its own test, serverguard_test.cpp).
        s.failDelayMs = 0;
        return s;
    }
    void StartServer(const UpsServerSettings& s, bool withData = true) {
        if (withData) {
            server.Update(OnlineStatus());
        }
        ASSERT_EQ(server.Start(s), 1);
        port = server.Port();
    }
    static void Login(RawClient& c) {
        ASSERT_EQ(c.Ask("USERNAME anyone"), "OK");
        ASSERT_EQ(c.Ask("PASSWORD code1234"), "OK");
    }
    CUpsServer server;
    int port = 0;
};

TEST_F(ServerTest, NothingIsReadableBeforeAGoodLogin) {
    StartServer(Settings());
    RawClient c(port);
    ASSERT_TRUE(c.Connected());
    // Answered for everybody: what the server is, not what the UPS does.
    EXPECT_EQ(c.Ask("NETVER"), "1.3");
    EXPECT_NE(c.Ask("VER").find("UPS server"), std::string::npos);
    EXPECT_EQ(c.Ask("HELP").rfind("Commands:", 0), 0u);
    EXPECT_EQ(c.Ask("STARTTLS"), "ERR FEATURE-NOT-CONFIGURED");
    for (const char* read : {"LIST UPS", "LIST VAR ups", "GET VAR ups ups.status",
                             "GET NUMLOGINS ups", "LIST CMD ups", "GET UPSDESC ups"}) {
        EXPECT_EQ(c.Ask(read), "ERR ACCESS-DENIED") << read;
    }
    EXPECT_EQ(c.Ask("LOGIN ups"), "ERR USERNAME-REQUIRED");
    EXPECT_EQ(c.Ask("USERNAME anyone"), "OK");
    EXPECT_EQ(c.Ask("LOGIN ups"), "ERR PASSWORD-REQUIRED");
    // Wrong, a prefix, longer: all refused, and still nothing readable.
    for (const char* wrong : {"PASSWORD code123", "PASSWORD code12345", "PASSWORD \"\""}) {
        RawClient w(port);
        EXPECT_EQ(w.Ask("USERNAME x"), "OK");
        EXPECT_EQ(w.Ask(wrong), "ERR INVALID-PASSWORD") << wrong;
        EXPECT_EQ(w.Ask("LIST VAR ups"), "ERR ACCESS-DENIED") << wrong;
        // A refused password counts as none given.
        EXPECT_EQ(w.Ask("LOGIN ups"), "ERR PASSWORD-REQUIRED") << wrong;
    }
    EXPECT_EQ(c.Ask("PASSWORD code1234"), "OK");
    EXPECT_EQ(c.Ask("PASSWORD code1234"), "ERR ALREADY-SET-PASSWORD");
    EXPECT_EQ(c.Ask("GET VAR ups ups.status"), "VAR ups ups.status \"OL\"");
}

// A UPS that gives no capacity or temperature: serving 0 for them would make
// a monitoring computer read an empty battery (and shut down) or 0 degrees.
TEST_F(ServerTest, UnknownValuesAreNotServed) {
    UpsStatus s = OnlineStatus();
    s.capacityKnown = false;
    s.temperatureKnown = false;
    server.Update(s);
    StartServer(Settings(), false);
    RawClient c(port);
    Login(c);
    EXPECT_EQ(c.Ask("GET VAR ups battery.charge"), "ERR VAR-NOT-SUPPORTED");
    EXPECT_EQ(c.Ask("GET VAR ups ups.temperature"), "ERR VAR-NOT-SUPPORTED");
    EXPECT_EQ(c.Ask("GET VAR ups input.voltage"), "VAR ups input.voltage \"229.5\"");
}

TEST_F(ServerTest, ThreeWrongPasswordsEndTheConnection) {
    StartServer(Settings());
    RawClient c(port);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.Ask("PASSWORD guess" + std::to_string(i)), "ERR INVALID-PASSWORD");
    }
    EXPECT_EQ(c.Line(), "<closed>");
}

// A client the server has closed must leave its epoll set even while a
// child forked by another thread (a program being started) still holds a
// copy of the socket: otherwise the set reports the socket again, with the
// pointer of a client that is gone.
TEST_F(ServerTest, AClosedClientIsForgottenWhileAForkedChildHoldsItsSocket) {
    StartServer(Settings());
    RawClient c(port);
    ASSERT_NE(c.Ask("VER").find("UPS server"), std::string::npos);
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds every descriptor of the server, as a child before its exec.
        char b;
        close(gate[1]);
        (void)!read(gate[0], &b, 1);
        _exit(0);
    }
    close(gate[0]);
    for (int i = 0; i < 3; ++i) {
        c.Ask("PASSWORD guess" + std::to_string(i));
    }
    // The server has let the client go; what it sends now reaches the copy.
    for (int i = 0; i < 20; ++i) {
        c.Send("LIST UPS\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    RawClient next(port);
    Login(next);
    EXPECT_EQ(next.Ask("GET VAR ups input.voltage"), "VAR ups input.voltage \"229.5\"");
    close(gate[1]);
    waitpid(child, nullptr, 0);
}

TEST_F(ServerTest, AnonymousReadsWhenAllowedButNoLoginOrCommand) {
    UpsServerSettings s = Settings();
    s.allowAnonymousRead = true;
    s.allowCommands = true;
    StartServer(s);
    RawClient c(port);
    EXPECT_EQ(c.Ask("GET VAR ups input.voltage"), "VAR ups input.voltage \"229.5\"");
    EXPECT_EQ(c.Ask("LOGIN ups"), "ERR USERNAME-REQUIRED");
    EXPECT_EQ(c.Ask("INSTCMD ups beeper.toggle"), "ERR USERNAME-REQUIRED");
    EXPECT_EQ(c.Ask("SET VAR ups ups.load 5"), "ERR USERNAME-REQUIRED");
}

TEST_F(ServerTest, RepliesAsTheProtocolDefines) {
    StartServer(Settings());
    RawClient c(port);
    Login(c);
    const std::vector<std::string> list = c.List("LIST VAR ups");
    const std::vector<std::string> expected = {
        // By name, as NUT's server lists them.
        "BEGIN LIST VAR ups",
        "VAR ups battery.charge \"100\"",
        "VAR ups battery.voltage \"27\"",
        "VAR ups device.type \"ups\"",
        "VAR ups input.frequency \"50\"",
        "VAR ups input.voltage \"229.5\"",
        "VAR ups output.frequency \"50\"",
        "VAR ups output.voltage \"230\"",
        "VAR ups ups.beeper.status \"enabled\"",
        "VAR ups ups.load \"35\"",
        "VAR ups ups.status \"OL\"",
        "VAR ups ups.temperature \"31\"",
        "END LIST VAR ups",
    };
    EXPECT_EQ(list, expected);
    EXPECT_EQ(c.List("LIST UPS"),
              (std::vector<std::string>{"BEGIN LIST UPS", "UPS ups \"UPS\"", "END LIST UPS"}));
    // Commands are not offered while they are not allowed.
    EXPECT_EQ(c.List("LIST CMD ups"),
              (std::vector<std::string>{"BEGIN LIST CMD ups", "END LIST CMD ups"}));
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {"GET VAR other ups.status", "ERR UNKNOWN-UPS"},
        {"GET VAR ups no.such.var", "ERR VAR-NOT-SUPPORTED"},
        {"GET VAR ups", "ERR INVALID-ARGUMENT"},
        {"GET TYPE ups ups.load", "TYPE ups ups.load NUMBER"},
        {"GET TYPE ups ups.status", "TYPE ups ups.status STRING:64"},
        {"SET VAR ups ups.load 5", "ERR READONLY"},
        {"LIST VAR", "ERR INVALID-ARGUMENT"},
        {"GET NUMLOGINS ups", "NUMLOGINS ups 0"},
        // As NUT's server: commands and UPS names in any case (replies name
        // the UPS as asked, which its clients check), extra words ignored,
        // and a blank line is an unknown command.
        {"get var ups ups.load", "VAR ups ups.load \"35\""},
        {"GET VAR UPS ups.load", "VAR UPS ups.load \"35\""},
        {"GET VAR ups ups.load and more", "VAR ups ups.load \"35\""},
        {"netver", "1.3"},
        {"", "ERR UNKNOWN-COMMAND"},
        {"   ", "ERR UNKNOWN-COMMAND"},
        {"login Ups extra", "OK"},
        {"LOGIN ups", "ERR ALREADY-LOGGED-IN"},
        {"GET NUMLOGINS ups", "NUMLOGINS ups 1"},
        {"PRIMARY ups", "OK PRIMARY-GRANTED"},
        {"MASTER ups", "OK MASTER-GRANTED"},
        {"FSD ups", "ERR ACCESS-DENIED"},
        {"INSTCMD ups beeper.toggle", "ERR ACCESS-DENIED"},
        {"USERNAME again", "ERR ALREADY-SET-USERNAME"},
        {"FROBNICATE", "ERR UNKNOWN-COMMAND"},
        {"GET VAR ups \"open", "ERR INVALID-ARGUMENT"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.Ask(k.request), k.reply) << k.request;
    }
    const std::vector<std::string> spelled = c.List("list var Ups");
    EXPECT_EQ(spelled.front(), "BEGIN LIST VAR Ups");
    EXPECT_EQ(spelled[10], "VAR Ups ups.status \"OL\"");
    EXPECT_EQ(spelled.back(), "END LIST VAR Ups");
    EXPECT_EQ(c.Ask("LOGOUT"), "OK Goodbye");
    EXPECT_EQ(c.Line(), "<closed>");
    // FSD from the network never reached the status.
    RawClient d(port);
    Login(d);
    EXPECT_EQ(d.Ask("GET VAR ups ups.status"), "VAR ups ups.status \"OL\"");
}

TEST_F(ServerTest, FollowsTheSnapshotStaleDataAndTheShutdownSequence) {
    StartServer(Settings(), false);
    RawClient c(port);
    Login(c);
    EXPECT_EQ(c.Ask("LIST VAR ups"), "ERR DRIVER-NOT-CONNECTED");
    UpsStatus s = OnlineStatus();
    s.mainsFailed = 1;
    s.batteryLow = 1;
    s.onBypass = 1;
    s.overload = 1;
    s.upsFailed = 1;
    server.Update(s);
    EXPECT_EQ(c.Ask("GET VAR ups ups.status"), "VAR ups ups.status \"OB LB BYPASS OVER ALARM\"");
    server.SetForcedShutdown(true);
    EXPECT_EQ(c.Ask("GET VAR ups ups.status"),
              "VAR ups ups.status \"FSD OB LB BYPASS OVER ALARM\"");
    server.SetForcedShutdown(false);
    s.connected = false;
    server.Update(s);
    EXPECT_EQ(c.Ask("GET VAR ups ups.status"), "ERR DATA-STALE");
    EXPECT_EQ(c.Ask("LIST VAR ups"), "ERR DATA-STALE");
    // A UPS without measurements serves its status only.
    UpsStatus contact;
    contact.connected = true;
    contact.measured = false;
    server.Update(contact);
    EXPECT_EQ(c.Ask("GET VAR ups input.voltage"), "ERR VAR-NOT-SUPPORTED");
}

TEST_F(ServerTest, InstantCommandsOnlyWhenAllowed) {
    UpsServerSettings s = Settings();
    s.allowCommands = true;
    std::atomic<int> calls{0};
    std::atomic<int> kind{-1};
    server.SetCommandHandler([&](const UpsCommand& c) {
        ++calls;
        kind = static_cast<int>(c.kind);
        return 1;
    });
    StartServer(s);
    RawClient c(port);
    EXPECT_EQ(c.Ask("INSTCMD ups test.battery.start.quick"), "ERR USERNAME-REQUIRED");
    Login(c);
    EXPECT_EQ(c.Ask("INSTCMD ups test.battery.start.quick"), "OK");
    EXPECT_EQ(kind.load(), static_cast<int>(UpsCommandKind::TestQuick));
    EXPECT_EQ(c.Ask("INSTCMD ups shutdown.stayoff"), "ERR CMD-NOT-SUPPORTED");
    EXPECT_EQ(c.Ask("INSTCMD ups"), "ERR INVALID-ARGUMENT");
    EXPECT_EQ(calls.load(), 1);
    const auto cmds = c.List("LIST CMD ups");
    EXPECT_EQ(cmds.size(), s.commands.size() + 2);
}

TEST_F(ServerTest, AnEmptyAccessCodeOrABadAddressKeepsTheServerOff) {
    UpsServerSettings s = Settings();
    s.password.clear();
    EXPECT_EQ(server.Start(s), 0);
    s = Settings();
    s.listenAddress = "not-an-address";
    EXPECT_EQ(server.Start(s), 0);
    EXPECT_EQ(server.Port(), 0);
}

// To a monitoring computer OFF means its power is gone: while the UPS counts
// down to the turn-off it serves FSD, and OFF only once the output is off.
TEST(ServedStatus, ATurnOffIsFsdUntilTheOutputIsReallyOff) {
    struct Case {
        int mains, shutdown;
        float output;
        bool measured;
        const char* status;
    } cases[] =
        {
            {0, 1, 230, true, "FSD OL"},   {1, 1, 229, true, "FSD OB"},
            {1, 1, 0, true, "FSD OB OFF"}, {0, 1, 0, true, "FSD OL OFF"},
            {0, 0, 0, true, "OL"},       // no turn-off: a zero reading alone is not OFF
            {1, 1, 0, false, "FSD OB"},  // no measurements: never known to be off
        };
    for (const Case& k : cases) {
        UpsStatus s = OnlineStatus();
        s.mainsFailed = k.mains;
        s.shutdownActive = k.shutdown;
        s.outputVoltage = k.output;
        s.measured = k.measured;
        std::string status;
        for (const NutVariable& v : UpsStatusToNutVariables(s)) {
            if (v.first == "ups.status") {
                status = v.second;
            }
        }
        EXPECT_EQ(status, k.status) << k.mains << k.shutdown << " " << k.output;
    }
}

TEST_F(ServerTest, SurvivesLongAndUnfinishedLines) {
    UpsServerSettings s = Settings();
    s.idleMs = 400;
    StartServer(s);
    // A megabyte in one line: refused as a whole, the connection goes on.
    RawClient c(port);
    EXPECT_TRUE(c.Send(std::string(1 << 20, 'A') + "\n"));
    EXPECT_EQ(c.Line(), "ERR INVALID-ARGUMENT");
    EXPECT_EQ(c.Ask("NETVER"), "1.3");
    // Exactly 1024 bytes is still a line.
    EXPECT_EQ(c.Ask("NETVER" + std::string(1018, ' ')), "1.3");
    // A client that never ends its line is dropped in time.
    RawClient slow(port);
    EXPECT_TRUE(slow.Send("GET VAR ups"));
    EXPECT_EQ(slow.Line(3000), "<closed>");
}

TEST_F(ServerTest, ConnectionsThatDoNotLogInEndAtTheirDeadlineAndGiveWay) {
    UpsServerSettings s = Settings();
    s.loginTimeoutMs = 300;
    s.maxClients = 4;
    StartServer(s);
    // Talking does not keep a connection that never logs in, even one that
    // could read anonymously.
    RawClient talker(port), monitor(port);
    Login(monitor);
    for (int i = 0; i < 3; ++i) {
        talker.Send("\n");
        usleep(120 * 1000);
    }
    EXPECT_EQ(talker.Line(3000).substr(0, 3), "ERR");
    std::string last;
    do {
        last = talker.Line(3000);
    } while (last.rfind("ERR", 0) == 0);
    EXPECT_EQ(last, "<closed>");
    EXPECT_EQ(monitor.Ask("NETVER"), "1.3") << "the logged-in one stays";

    // Full with one that has not logged in: it gives way to the newcomer.
    RawClient m2(port), m3(port);
    Login(m2);
    Login(m3);
    RawClient waiting(port);
    EXPECT_EQ(waiting.Ask("NETVER"), "1.3");
    RawClient newcomer(port);
    EXPECT_EQ(waiting.Line(2000), "<closed>");
    Login(newcomer);
    // Full with logged-in ones only: a new connection is refused, none of
    // them is dropped.
    RawClient over(port);
    EXPECT_EQ(over.Line(2000), "<closed>");
    for (RawClient* k : {&monitor, &m2, &m3, &newcomer}) {
        EXPECT_EQ(k->Ask("NETVER"), "1.3");
    }
    EXPECT_EQ(server.ClientCount(), 4);
}

// The machine-room case: a flood of connections that never log in, then a
// monitoring computer that reconnects. It must get in and read at once,
// whether the flood comes from another address or its own, under the old
// bound of 64 as under the default.
TEST_F(ServerTest, IdleConnectionsNeverLockOutAMonitor) {
    struct Case {
        int maxClients;
        std::uint32_t floodFrom;
    } cases[] = {{64, gwnet::Loopback(9)},
                 {64, gwnet::Loopback(1)},
                 {UpsServerSettings().maxClients, gwnet::Loopback(1)}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.maxClients);
        CUpsServer room;
        UpsServerSettings s = Settings();
        s.maxClients = k.maxClients;
        room.Update(OnlineStatus());
        ASSERT_EQ(room.Start(s), 1);
        std::vector<int> flood = gwnet::IdleConnections(room.Port(), k.floodFrom, 200);
        ASSERT_EQ(flood.size(), 200u);
        RemoteSettings r;
        r.port = room.Port();
        r.password = "code1234";
        r.timeoutMs = 1000;
        CRemoteDriver monitor(r);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(monitor.Open(), 1);
        UpsStatus st;
        ASSERT_EQ(monitor.Poll(st), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(room.MonitorCount(), 1);
        gwnet::CloseAll(flood);
    }
}

// A client that does not read its replies: its requests wait in the socket
// (the server stops reading them), every one is answered in order once it
// reads, and everybody else is served meanwhile.
TEST_F(ServerTest, ASlowReaderLosesNoReplyAndHoldsNoOneUp) {
    StartServer(Settings());
    RawClient slow(port);
    Login(slow);
    constexpr int kRequests = 20000;
    std::thread writer([&slow] {
        std::string burst;
        for (int i = 0; i < 1000; ++i) {
            burst += "LIST VAR ups\n";
        }
        for (int i = 0; i < kRequests / 1000; ++i) {
            ASSERT_TRUE(slow.Send(burst, 60000));
        }
    });
    usleep(500 * 1000);  // deliberate: the slow client's requests pile up first
    RawClient other(port);
    EXPECT_EQ(other.Ask("NETVER"), "1.3");
    int ends = 0;
    int others = 0;
    for (;;) {
        const std::string line = slow.Line(5000);
        if (line[0] == '<') {
            EXPECT_EQ(line, "<timeout>");
            break;
        }
        if (line == "END LIST VAR ups") {
            ++ends;
        } else if (line.rfind("VAR ups ", 0) != 0 && line != "BEGIN LIST VAR ups") {
            ++others;
        }
        if (ends == kRequests) {
            break;
        }
    }
    writer.join();
    EXPECT_EQ(ends, kRequests);
    EXPECT_EQ(others, 0);
}

}  // namespace
