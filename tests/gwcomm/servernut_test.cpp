// Guards the server against NUT's own clients: upsc (which asks for TLS
// first, then goes on in plain text) reads the variables when anonymous reads
// are allowed and is refused when they are not; upscmd runs an allowed
// instant command with the access code and fails with a wrong one.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "gwcomm/nutaccount.h"
#include "gwcomm/upsserver.h"
#include "netfixture.h"

namespace {

constexpr const char* kUpsc = "/usr/bin/upsc";
constexpr const char* kUpscmd = "/usr/bin/upscmd";
constexpr const char* kUpsmon = "/lib/nut/upsmon";
constexpr const char* kUpsrw = "/usr/bin/upsrw";

bool EndsWith(const std::string& text, const std::string& tail) {
    // A leading line feed in tail stands for "the start of a line".
    const std::string t = "\n" + text;
    return t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
}

class ServerNutTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gwnet::Executable(kUpsc)) {
            GTEST_SKIP() << "NUT's upsc is not installed (package nut-client)";
        }
        dir = gwnet::TempDir();
        ASSERT_FALSE(dir.empty());
        log = dir + "/out.log";
    }
    void TearDown() override {
        server.Stop();
        if (!dir.empty()) {
            std::system(("rm -rf '" + dir + "'").c_str());
        }
    }
    void Start(bool anonymous, bool commands) {
        UpsServerSettings s;
        s.listenAddress = "127.0.0.1";
        s.port = 0;
        s.password = "code1234";
        s.allowAnonymousRead = anonymous;
        s.allowCommands = commands;
        UpsStatus st;
        st.connected = true;
        st.mainsFailed = 1;
        st.batteryLow = 1;
        st.inputVoltage = 0;
        st.outputVoltage = 229.5f;
        st.batteryCapacity = 12;
        st.outputLoad = 40;
        server.Update(st);
        server.SetCommandHandler([this](const UpsCommand& c) {
            lastCommand = static_cast<int>(c.kind);
            return 1;
        });
        ASSERT_EQ(server.Start(s), 1);
        target = "ups@127.0.0.1:" + std::to_string(server.Port());
    }
    CUpsServer server;
    std::string dir, log, target;
    std::atomic<int> lastCommand{-1};
};

TEST_F(ServerNutTest, UpscReadsTheVariablesWhenAnonymousReadsAreAllowed) {
    Start(true, false);
    int status = -1;
    const std::string all = gwnet::RunOutput({kUpsc, target}, log, &status);
    EXPECT_EQ(status, 0) << all;
    for (const char* line : {"ups.status: OB LB\n", "output.voltage: 229.5\n",
                             "battery.charge: 12\n", "ups.load: 40\n", "device.type: ups\n"}) {
        EXPECT_NE(all.find(line), std::string::npos) << line << " in:\n" << all;
    }
    // upsc may say on its error output that it runs without certificates.
    EXPECT_TRUE(EndsWith(gwnet::RunOutput({kUpsc, target, "ups.status"}, log), "\nOB LB\n"));
    const std::string list =
        gwnet::RunOutput({kUpsc, "-l", "127.0.0.1:" + std::to_string(server.Port())}, log);
    EXPECT_NE(list.find("ups"), std::string::npos) << list;
    // The forced shutdown of this computer's sequence reaches the monitors.
    server.SetForcedShutdown(true);
    EXPECT_TRUE(EndsWith(gwnet::RunOutput({kUpsc, target, "ups.status"}, log), "\nFSD OB LB\n"));
}

TEST_F(ServerNutTest, UpscIsRefusedWithoutTheSetting) {
    Start(false, false);
    int status = -1;
    const std::string out = gwnet::RunOutput({kUpsc, target, "ups.status"}, log, &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("Access denied"), std::string::npos) << out;
    EXPECT_EQ(out.find("OB"), std::string::npos) << out;
}

TEST_F(ServerNutTest, UpscmdNeedsTheAccessCodeAndTheSetting) {
    if (!gwnet::Executable(kUpscmd)) {
        GTEST_SKIP() << "NUT's upscmd is not installed";
    }
    Start(false, true);
    int status = -1;
    std::string out = gwnet::RunOutput(
        {kUpscmd, "-u", "admin", "-p", "wrong", target, "test.battery.start.quick"}, log, &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_EQ(lastCommand.load(), -1);
    out = gwnet::RunOutput(
        {kUpscmd, "-u", "admin", "-p", "code1234", target, "test.battery.start.quick"}, log,
        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(lastCommand.load(), static_cast<int>(UpsCommandKind::TestQuick));
}

// NUT's upsrw lists what may be set, with its range and description, sets
// it with an account that may, and is refused with one that may not; upsc
// sees the device beside the readings.
TEST_F(ServerNutTest, UpsrwSetsWhatTheAccountMaySetAndUpscSeesTheDevice) {
    if (!gwnet::Executable(kUpsrw) || !gwnet::Executable("/usr/bin/openssl")) {
        GTEST_SKIP() << "NUT's upsrw or openssl is not installed";
    }
    std::string hash = gwnet::RunOutput({"/usr/bin/openssl", "passwd", "-6", "adminpw"}, log);
    hash.erase(hash.find_last_not_of("\r\n") + 1);
    gwnet::WriteFile(dir + "/users", "[admin]\n password = " + hash +
                                         "\n admin\n[mon]\n password = " + hash +
                                         "\n upsmon secondary\n");
    UpsServerSettings s;
    std::string error;
    ASSERT_TRUE(ReadNutAccounts(dir + "/users", s.accounts, error)) << error;
    s.listenAddress = "127.0.0.1";
    s.port = 0;
    s.allowAnonymousRead = true;
    UpsStatus st;
    st.connected = true;
    st.boost = 1;
    st.nutType = "line-interactive";
    server.Update(st);
    NutDevice d;
    d.info.maker = "Maker";
    d.info.model = "Model 1500";
    d.delayShutdown = 60;
    d.chargeLow = 20;
    server.SetDevice(d);
    std::atomic<int> set{-1};
    server.SetVariableHandler([&](const std::string& name, int value) {
        if (name == "ups.delay.shutdown") {
            set = value;
        }
        return 1;
    });
    ASSERT_EQ(server.Start(s), 1);
    target = "ups@127.0.0.1:" + std::to_string(server.Port());
    int status = -1;
    const std::string listed = gwnet::RunOutput({kUpsrw, target}, log, &status);
    EXPECT_EQ(status, 0) << listed;
    for (const char* text : {"[ups.delay.shutdown]", "Time the UPS waits after a turn-off",
                             "[battery.charge.low]", "Option: \"1-3600\" SELECTED"}) {
        EXPECT_NE(listed.find(text), std::string::npos) << text << " in:\n" << listed;
    }
    std::string out = gwnet::RunOutput(
        {kUpsrw, "-s", "ups.delay.shutdown=45", "-u", "mon", "-p", "adminpw", target}, log,
        &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_EQ(set.load(), -1);
    out = gwnet::RunOutput(
        {kUpsrw, "-s", "ups.delay.shutdown=45", "-u", "admin", "-p", "adminpw", target}, log,
        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(set.load(), 45);
    const std::string all = gwnet::RunOutput({kUpsc, target}, log);
    for (const char* line : {"device.mfr: Maker\n", "ups.model: Model 1500\n",
                             "ups.status: OL BOOST\n", "ups.type: line-interactive\n"}) {
        EXPECT_NE(all.find(line), std::string::npos) << line << " in:\n" << all;
    }
}

// The server listens on every address it is given, IPv6 too: upsc reads it
// on ::1 and on 127.0.0.1 alike, LIST CLIENT names an IPv6 monitor as NUT's
// server does, and a port that another program holds is an error at start.
TEST_F(ServerNutTest, ListensOnIpv6AndIpv4AndRefusesAPortAlreadyHeld) {
    {
        const int probe = socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_loopback;
        const bool v6 =
            probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
        close(probe);
        if (!v6) {
            GTEST_SKIP() << "no IPv6 loopback here";
        }
    }
    UpsServerSettings s;
    s.listenAddress = "127.0.0.1, ::1";
    s.port = 0;
    s.password = "code1234";
    s.allowAnonymousRead = true;
    UpsStatus st;
    st.connected = true;
    server.Update(st);
    ASSERT_EQ(server.Start(s), 1);
    const std::string port = std::to_string(server.Port());
    for (const std::string host : {"[::1]", "127.0.0.1"}) {
        int status = -1;
        const std::string out =
            gwnet::RunOutput({kUpsc, "ups@" + host + ":" + port, "ups.status"}, log, &status);
        EXPECT_EQ(status, 0) << host << ": " << out;
        EXPECT_TRUE(EndsWith(out, "\nOL\n")) << host << ": " << out;
    }
    // A monitor on ::1, seen by a reader on 127.0.0.1.
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(static_cast<std::uint16_t>(server.Port()));
    sa.sin6_addr = in6addr_loopback;
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    const std::string login = "USERNAME m\nPASSWORD code1234\nLOGIN ups\n";
    ASSERT_EQ(write(fd, login.data(), login.size()), static_cast<ssize_t>(login.size()));
    gwnet::RawClient reader(server.Port());
    std::vector<std::string> clients;
    for (int i = 0; i < 50; ++i) {
        clients = reader.List("LIST CLIENT ups");
        if (clients.size() == 3) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the login on its way
    }
    EXPECT_EQ(clients, (std::vector<std::string>{"BEGIN LIST CLIENT ups", "CLIENT ups ::1",
                                                 "END LIST CLIENT ups"}));
    close(fd);
    // Another server on the same port: a clear refusal, nothing half open.
    CUpsServer second;
    s.port = server.Port();
    s.listenAddress = "::1";
    EXPECT_EQ(second.Start(s), 0);
    EXPECT_EQ(second.Port(), 0);
}

// The point of FSD: a monitoring computer (NUT's upsmon as a secondary)
// shuts down when this computer's shutdown sequence turns the UPS off. Its
// shutdown command here only writes a file.
TEST_F(ServerNutTest, UpsmonShutsDownWhenTheServerReportsFsd) {
    if (!gwnet::Executable(kUpsmon)) {
        GTEST_SKIP() << "NUT's upsmon is not installed";
    }
    Start(false, false);
    UpsStatus online;
    online.connected = true;
    server.Update(online);
    const std::string flag = dir + "/shutdown-ran";
    gwnet::WriteFile(dir + "/upsmon.conf",
                     "MONITOR " + target +
                         " 1 monitor code1234 secondary\n"
                         "MINSUPPLIES 1\n"
                         "SHUTDOWNCMD \"/bin/touch " +
                         flag +
                         "\"\n"
                         "POLLFREQ 1\nPOLLFREQALERT 1\nHOSTSYNC 1\nDEADTIME 5\nFINALDELAY 0\n"
                         "POWERDOWNFLAG " +
                         dir + "/killpower\n");
    std::vector<std::string> args = {"-F", "-p"};
    if (geteuid() == 0) {
        args.insert(args.end(), {"-u", "root"});
    }
    pid_t pid = gwnet::SpawnUpsmon(kUpsmon, dir, args, dir + "/upsmon.log");
    ASSERT_GT(pid, 0);
    // Wait until upsmon has logged in as a monitor.
    gwnet::RawClient c(server.Port());
    c.Ask("USERNAME t");
    c.Ask("PASSWORD code1234");
    bool loggedIn = false;
    for (int i = 0; i < 100 && !loggedIn; ++i) {
        loggedIn = c.Ask("GET NUMLOGINS ups") == "NUMLOGINS ups 1";
        if (!loggedIn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!loggedIn) {
        gwnet::Stop(pid);
        std::ifstream in(dir + "/upsmon.log");
        FAIL() << "upsmon did not log in:\n" << std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // deliberate: upsmon's polls
    EXPECT_NE(access(flag.c_str(), F_OK), 0) << "shut down while the UPS was on line";
    server.SetForcedShutdown(true);
    bool ran = false;
    for (int i = 0; i < 150 && !ran; ++i) {
        ran = access(flag.c_str(), F_OK) == 0;
        if (!ran) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    gwnet::Stop(pid);
    EXPECT_TRUE(ran);
}

}  // namespace
