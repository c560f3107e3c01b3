// Guards the remote-UPS driver against NUT's upsd with its dummy-ups driver:
// the driver logs in, finds the UPS (and polls only, as upsd announces no
// changes), waits out "WAIT", follows a status
// change made in the dummy file, and fails its polls once the driver behind
// upsd is gone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "gwcomm/remotedriver.h"
#include "netfixture.h"
#include "support/eventually.h"

namespace {

constexpr const char* kUpsd = "/lib/nut/upsd";
constexpr const char* kDummy = "/lib/nut/dummy-ups";

class RemoteNutTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gwnet::Executable(kUpsd) || !gwnet::Executable(kDummy)) {
            GTEST_SKIP() << "NUT's upsd and dummy-ups are not installed (package nut-server)";
        }
        dir = gwnet::TempDir();
        ASSERT_FALSE(dir.empty());
        mkdir((dir + "/state").c_str(), 0700);
        port = gwnet::FreePort();
        gwnet::WriteFile(dir + "/ups.conf",
                         "[dummy]\n driver = dummy-ups\n port = dummy.dev\n desc = \"test\"\n");
        gwnet::WriteFile(dir + "/upsd.conf", "LISTEN 127.0.0.1 " + std::to_string(port) + "\n");
        gwnet::WriteFile(dir + "/upsd.users", "[monitor]\n password = secret\n upsmon secondary\n");
        WriteDummy("ups.status: OL\ninput.voltage: 230.0\nbattery.charge: 100\n");
        const std::vector<std::string> env = {"NUT_CONFPATH=" + dir,
                                              "NUT_STATEPATH=" + dir + "/state",
                                              "NUT_ALTPIDPATH=" + dir + "/state"};
        std::vector<std::string> asRoot;
        if (geteuid() == 0) {
            asRoot = {"-u", "root"};
        }
        std::vector<std::string> drv = {kDummy, "-a", "dummy", "-F"};
        drv.insert(drv.end(), asRoot.begin(), asRoot.end());
        driverPid = gwnet::Spawn(drv, env, dir + "/driver.log");
        ASSERT_GT(driverPid, 0);
        // upsd finds the driver's socket when the driver is up.
        for (int i = 0; i < 50 && !DriverSocketExists(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::vector<std::string> upsd = {kUpsd, "-F"};
        upsd.insert(upsd.end(), asRoot.begin(), asRoot.end());
        upsdPid = gwnet::Spawn(upsd, env, dir + "/upsd.log");
        ASSERT_GT(upsdPid, 0);
        for (int i = 0; i < 50; ++i) {
            gwnet::RawClient probe(port);
            if (probe.Connected()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    void TearDown() override {
        gwnet::Stop(upsdPid);
        gwnet::Stop(driverPid);
        if (!dir.empty()) {
            std::system(("rm -rf '" + dir + "'").c_str());
        }
    }
    bool DriverSocketExists() {
        struct stat st {};
        return stat((dir + "/state/dummy-ups-dummy").c_str(), &st) == 0;
    }
    // dummy-ups re-reads its file when the modification time moves by a
    // whole second, so each write moves it forward by two.
    void WriteDummy(const std::string& text) {
        const std::string path = dir + "/dummy.dev";
        gwnet::WriteFile(path, text, 0644);
        mtime += 2;
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // Polls the driver until pred(result, status) holds or timeoutMs passed;
    // a poll is a round trip to the server, so they come 250 ms apart.
    template <typename Pred>
    bool PollUntil(CRemoteDriver& d, Pred pred, int timeoutMs) {
        return awtest::Eventually(
            [&] {
                UpsStatus s;
                const int r = d.Poll(s);
                return pred(r, s);
            },
            timeoutMs, [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); });
    }
    std::string dir;
    int port = 0;
    pid_t driverPid = -1;
    pid_t upsdPid = -1;
    time_t mtime = time(nullptr);
};

TEST_F(RemoteNutTest, FollowsAStatusChangeInTheDummyFile) {
    RemoteSettings s;
    s.port = port;
    s.username = "monitor";
    s.password = "secret";
    s.timeoutMs = 2000;
    CRemoteDriver d(s);
    // Asking for change notices, which upsd does not know, costs nothing.
    d.SetChangeHandler([] {});
    // Right after start the server says WAIT (a failed poll), then OL.
    ASSERT_TRUE(PollUntil(
        d, [](int r, const UpsStatus& st) { return r == 1 && st.mainsFailed == 0; }, 15000));
    EXPECT_EQ(d.UpsName(), "dummy");
    EXPECT_FALSE(d.Pushed());
    // Logged in with the password as a monitoring computer.
    {
        gwnet::RawClient c(port);
        c.Send("STARTTLS\n");
        c.Line();
        EXPECT_EQ(c.Ask("GET NUMLOGINS dummy"), "NUMLOGINS dummy 1");
    }
    UpsStatus st;
    ASSERT_EQ(d.Poll(st), 1);
    EXPECT_FLOAT_EQ(st.inputVoltage, 230.0f);
    EXPECT_FLOAT_EQ(st.batteryCapacity, 100.0f);
    UpsInfo info;
    ASSERT_TRUE(d.Info(info));
    EXPECT_FALSE(info.model.empty());

    WriteDummy("ups.status: OB LB\ninput.voltage: 0\nbattery.charge: 9\n");
    ASSERT_TRUE(PollUntil(
        d,
        [](int r, const UpsStatus& x) { return r == 1 && x.mainsFailed == 1 && x.batteryLow == 1; },
        15000));
    ASSERT_EQ(d.Poll(st), 1);
    EXPECT_FLOAT_EQ(st.batteryCapacity, 9.0f);

    // The driver behind upsd goes away: the polls fail, none reports a value.
    gwnet::Stop(driverPid);
    EXPECT_TRUE(PollUntil(
        d, [](int r, const UpsStatus& x) { return r == 0 && !x.connected; }, 20000));
}

TEST_F(RemoteNutTest, AWrongPasswordIsRefusedAtLogin) {
    RemoteSettings s;
    s.port = port;
    s.username = "monitor";
    s.password = "wrong";
    s.upsName = "dummy";
    s.timeoutMs = 2000;
    // upsd accepts any password word and refuses at LOGIN; reading does not
    // need a login there, so the driver reads but is not a registered monitor.
    CRemoteDriver d(s);
    EXPECT_TRUE(PollUntil(
        d, [](int r, const UpsStatus&) { return r == 1; }, 15000));
    gwnet::RawClient c(port);
    c.Send("STARTTLS\n");
    c.Line();
    EXPECT_EQ(c.Ask("GET NUMLOGINS dummy"), "NUMLOGINS dummy 0");
}

}  // namespace
