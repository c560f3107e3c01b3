// Guards STARTTLS against NUT's own programs, built with NSS as Debian ships
// them: upsc reads our server over TLS, upsmon with its certificate
// database checks our certificate (CERTVERIFY, FORCESSL) and shuts down on
// FSD; our remote link reads NUT's upsd with TLS on (CERTPATH, CERTIDENT)
// and our own server, and refuses a server whose certificate its
// authorities did not sign, or one that offers no TLS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "gwcomm/remotedriver.h"
#include "gwcomm/upsserver.h"
#include "netfixture.h"
#include "tlsfixture.h"

namespace {

constexpr const char* kUpsc = "/usr/bin/upsc";
constexpr const char* kUpsmon = "/lib/nut/upsmon";
constexpr const char* kUpsd = "/lib/nut/upsd";
constexpr const char* kDummy = "/lib/nut/dummy-ups";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ServerTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tlsfix::Installed() || !gwnet::Executable(kUpsc)) {
            GTEST_SKIP() << "openssl, NSS's tools (libnss3-tools) or NUT are not installed";
        }
        dir = gwnet::TempDir();
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(tlsfix::Make(dir, certs)) << ReadAll(dir + "/tls.log");
        log = dir + "/out.log";
    }
    void TearDown() override {
        server.Stop();
        gwnet::Stop(upsdPid);
        gwnet::Stop(driverPid);
        if (!dir.empty()) {
            std::system(("rm -rf '" + dir + "'").c_str());
        }
    }
    void StartServer(bool tls) {
        UpsServerSettings s;
        s.listenAddress = "127.0.0.1";
        s.port = 0;
        s.password = "code1234";
        s.allowAnonymousRead = true;
        if (tls) {
            s.certFile = certs.cert;
            s.keyFile = certs.key;
        }
        UpsStatus st;
        st.connected = true;
        st.batteryCapacity = 87;
        server.Update(st);
        ASSERT_EQ(server.Start(s), 1);
        ASSERT_EQ(server.TlsOffered(), tls);
        target = "ups@127.0.0.1:" + std::to_string(server.Port());
    }
    // NUT's upsd with its dummy driver, TLS on with the server database.
    void StartUpsd() {
        if (!gwnet::Executable(kUpsd) || !gwnet::Executable(kDummy)) {
            GTEST_SKIP() << "NUT's upsd is not installed";
        }
        mkdir((dir + "/state").c_str(), 0700);
        upsdPort = gwnet::FreePort();
        gwnet::WriteFile(dir + "/ups.conf", "[dummy]\n driver = dummy-ups\n port = dummy.dev\n");
        gwnet::WriteFile(dir + "/dummy.dev", "ups.status: OB\nbattery.charge: 64\n", 0644);
        gwnet::WriteFile(dir + "/upsd.conf",
                         "LISTEN 127.0.0.1 " + std::to_string(upsdPort) + "\nCERTPATH " +
                             certs.serverDb + "\nCERTIDENT \"" + tlsfix::kServerNick + "\" \"" +
                             tlsfix::kNssPassword + "\"\nDISABLE_WEAK_SSL true\n");
        gwnet::WriteFile(dir + "/upsd.users", "[monitor]\n password = secret\n upsmon secondary\n");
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
        struct stat st {};
        for (int i = 0; i < 50 && stat((dir + "/state/dummy-ups-dummy").c_str(), &st) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the driver comes up
        }
        std::vector<std::string> upsd = {kUpsd, "-F"};
        upsd.insert(upsd.end(), asRoot.begin(), asRoot.end());
        upsdPid = gwnet::Spawn(upsd, env, dir + "/upsd.log");
        bool up = false;
        for (int i = 0; i < 50 && !up; ++i) {
            gwnet::RawClient probe(upsdPort);
            up = probe.Connected() && probe.Ask("LIST UPS") == "BEGIN LIST UPS";
            if (!up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        ASSERT_TRUE(up) << ReadAll(dir + "/upsd.log");
    }
    RemoteSettings Remote(int port, const std::string& ca) {
        RemoteSettings r;
        r.address = "127.0.0.1";
        r.port = port;
        r.password = "secret";
        r.tls = true;
        r.caFile = ca;
        return r;
    }
    CUpsServer server;
    tlsfix::Certificates certs;
    std::string dir, log, target;
    pid_t upsdPid = -1;
    pid_t driverPid = -1;
    int upsdPort = 0;
};

TEST_F(ServerTlsTest, UpscReadsOurServerOverTls) {
    StartServer(true);
    int status = -1;
    const std::string out = gwnet::RunOutput({kUpsc, target, "battery.charge"}, log, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("87\n"), std::string::npos) << out;
    EXPECT_GE(server.TlsSessions(), 1);
}

// upsmon as a secondary that insists on TLS and checks the certificate
// against its database: it logs in and shuts down when the server says FSD.
TEST_F(ServerTlsTest, UpsmonChecksOurCertificateAndShutsDownOnFsd) {
    if (!gwnet::Executable(kUpsmon)) {
        GTEST_SKIP() << "NUT's upsmon is not installed";
    }
    StartServer(true);
    const std::string flag = dir + "/shutdown-ran";
    gwnet::WriteFile(dir + "/upsmon.conf",
                     "MONITOR " + target + " 1 monitor code1234 secondary\nMINSUPPLIES 1\n" +
                         "SHUTDOWNCMD \"/bin/touch " + flag + "\"\n" +
                         "POLLFREQ 1\nPOLLFREQALERT 1\nHOSTSYNC 1\nDEADTIME 5\nFINALDELAY 0\n" +
                         "POWERDOWNFLAG " + dir + "/killpower\nCERTPATH " + certs.clientDb +
                         "\nCERTVERIFY 1\nFORCESSL 1\n");
    std::vector<std::string> args = {"-F", "-p"};
    if (geteuid() == 0) {
        args.insert(args.end(), {"-u", "root"});
    }
    pid_t pid = gwnet::SpawnUpsmon(kUpsmon, dir, args, dir + "/upsmon.log");
    ASSERT_GT(pid, 0);
    bool loggedIn = false;
    for (int i = 0; i < 100 && !loggedIn; ++i) {
        loggedIn = server.MonitorCount() == 1;
        if (!loggedIn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // upsmon starts
        }
    }
    if (!loggedIn) {
        gwnet::Stop(pid);
        FAIL() << "upsmon did not log in:\n" << ReadAll(dir + "/upsmon.log");
    }
    EXPECT_GE(server.TlsSessions(), 1);
    server.SetForcedShutdown(true);
    bool ran = false;
    for (int i = 0; i < 150 && !ran; ++i) {
        ran = access(flag.c_str(), F_OK) == 0;
        if (!ran) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // its next poll
        }
    }
    gwnet::Stop(pid);
    EXPECT_TRUE(ran) << ReadAll(dir + "/upsmon.log");
}

TEST_F(ServerTlsTest, OurClientReadsNutsUpsdOverTlsAndChecksItsCertificate) {
    StartUpsd();
    CRemoteDriver driver(Remote(upsdPort, certs.ca));
    bool open = false;
    for (int i = 0; i < 50 && !open; ++i) {
        open = driver.Open() == 1;
        if (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // upsd serves WAIT first
        }
    }
    ASSERT_TRUE(open) << ReadAll(dir + "/upsd.log");
    UpsStatus s;
    ASSERT_EQ(driver.Poll(s), 1);
    EXPECT_EQ(s.mainsFailed, 1);
    EXPECT_FLOAT_EQ(s.batteryCapacity, 64);
    driver.Close();
    // Signed by an authority it does not trust, or not for that name.
    CRemoteDriver stranger(Remote(upsdPort, certs.otherCa));
    EXPECT_EQ(stranger.Open(), 0);
    RemoteSettings misnamed = Remote(upsdPort, certs.ca);
    misnamed.certName = "ups.example.org";
    CRemoteDriver wrongName(misnamed);
    EXPECT_EQ(wrongName.Open(), 0);
}

TEST_F(ServerTlsTest, OurClientReadsOurServerOverTlsAndNeverInTheClear) {
    StartServer(true);
    RemoteSettings r = Remote(server.Port(), certs.ca);
    r.password = "code1234";
    CRemoteDriver driver(r);
    ASSERT_EQ(driver.Open(), 1);
    UpsStatus s;
    ASSERT_EQ(driver.Poll(s), 1);
    EXPECT_FLOAT_EQ(s.batteryCapacity, 87);
    EXPECT_EQ(server.TlsSessions(), 1);
    driver.Close();
    server.Stop();
    // A server without TLS is not read at all when TLS is required.
    StartServer(false);
    r.port = server.Port();
    CRemoteDriver plain(r);
    EXPECT_EQ(plain.Open(), 0);
    EXPECT_EQ(server.MonitorCount(), 0);
}

}  // namespace
