// Guards the SMS sender's two routes: the GSM modem (through a modem on a
// pseudo-terminal) and the web gateway (against a real web server on
// loopback that records what it got): escaped form values arriving intact,
// https with the certificate checked, and a gateway that is down, refuses,
// redirects or stays silent counting as failed within the time-out.
#include "ovwarn/ovsmsmsg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ovsms/modemfixture.h"
#include "ovsms/ovsms.h"
#include "ovwarn/ovhttp.h"
#include "ovwarn/peers.h"

namespace {

using Clock = std::chrono::steady_clock;

class WebRoute : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.ok() && web_.ok());
        Settings("");
    }
    void Settings(const std::string& extra) {
        WriteText(home_.file("ampwarden.ini"), "[WARNING]\nsendtimeout=3\n" + extra);
    }
    static std::string Url(const char* scheme, int port) {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/send";
    }

    ProgramHome home_{"smsweb"};
    TempDir web_{"web"};
};

TEST_F(WebRoute, PostsEveryValueEscapedAndTheyArriveIntact) {
    PythonPeer server("http_server.py", {web_.path()});
    ASSERT_GT(server.port(), 0);
    COvSMSMsg sms;
    const std::string text = "Mains failed & load=80% at 12:00 \xe2\x80\x93 on battery+";
    EXPECT_EQ(sms.SendMsg(Url("http", server.port()).c_str(), "ups user", "p&w=d%20", "+4917012",
                          text.c_str(), "a=b&c"),
              1);
    const auto got = ReadRecord(web_.path(), 1);
    EXPECT_EQ(Field(got, "path"), "/send");
    EXPECT_EQ(Field(got, "content_type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(Field(got, "form.user"), "ups user");
    EXPECT_EQ(Field(got, "form.psw"), "p&w=d%20");
    EXPECT_EQ(Field(got, "form.phone"), "+4917012");
    EXPECT_EQ(Field(got, "form.sms"), text);
    EXPECT_EQ(Field(got, "form.Ext"), "a=b&c");
    EXPECT_EQ(got.count("form.c"), 0u);  // no value escaped into a field of its own
    EXPECT_EQ(
        Field(got, "body").rfind("user=ups%20user&psw=p%26w%3Dd%2520&phone=%2B4917012&sms=", 0),
        0u);
}

TEST_F(WebRoute, ChecksTheGatewaysCertificate) {
    ASSERT_TRUE(MakeCertificate(web_));
    PythonPeer server("http_server.py",
                      {web_.path(), "--tls", web_.file("cert.pem"), web_.file("key.pem")});
    ASSERT_GT(server.port(), 0);
    COvSMSMsg sms;
    EXPECT_EQ(sms.SendMsg(Url("https", server.port()).c_str(), "u", "p", "5551234", "hi", ""), 0);
    Settings("cafile=" + web_.file("cert.pem") + "\n");
    EXPECT_EQ(sms.SendMsg(Url("https", server.port()).c_str(), "u", "p", "5551234", "hi", ""), 1);
    EXPECT_EQ(Field(ReadRecord(web_.path(), 1), "form.sms"), "hi");
}

TEST_F(WebRoute, AGatewayThatIsDownRefusesOrStaysSilentIsAFailure) {
    PythonPeer refusing("http_server.py", {web_.path(), "--status", "500"});
    PythonPeer redirecting("http_server.py", {web_.path(), "--status", "302"});
    ASSERT_GT(refusing.port(), 0);
    ASSERT_GT(redirecting.port(), 0);
    SilentPort silent;
    const struct {
        std::string url;
        long atLeastMs;
    } cases[] = {
        {Url("http", DownPort()), 0},
        {Url("http", refusing.port()), 0},
        {Url("http", redirecting.port()), 0},
        {Url("http", silent.port()), 2900},  // sendtimeout is 3 s
        {"file:///etc/passwd", 0},
        {"ftp://127.0.0.1/", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        COvSMSMsg sms;
        const auto start = Clock::now();
        EXPECT_EQ(sms.SendMsg(c.url.c_str(), "u", "p", "5551234", "hi", ""), 0);
        const long took = MsSince(start);
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LT(took, 15000);
    }
    COvHTTP http;
    EXPECT_EQ(http.PostHttp(Url("http", refusing.port()).c_str(), "a=1"), 0);
    EXPECT_EQ(http.LastStatus(), 500);
}

TEST_F(WebRoute, ANumberThatIsNoNumberIsNotPosted) {
    PythonPeer server("http_server.py", {web_.path()});
    ASSERT_GT(server.port(), 0);
    COvSMSMsg sms;
    for (const char* phone : {"5551234&sms=spoofed", "", "555 1234"}) {
        EXPECT_EQ(sms.SendMsg(Url("http", server.port()).c_str(), "u", "p", phone, "hi", ""), 0);
    }
    EXPECT_EQ(sms.SendMsg(Url("http", server.port()).c_str(), "u", "p", nullptr, "hi", ""), 0);
    // The modem route takes no web post.
    EXPECT_EQ(sms.InitCom(0, 9600, ""), 0);
    EXPECT_EQ(sms.SendMsg(Url("http", server.port()).c_str(), "u", "p", "5551234", "hi", ""), 0);
    EXPECT_FALSE(FileExists(web_.file("1.txt")));
}

TEST(ModemRoute, SendsThroughTheGsmModem) {
    ProgramHome home("smsgsm");
    FakeModem modem(home, GsmModem());
    COvSMSMsg sms;
    EXPECT_EQ(sms.SendMsg("5551234", "hi", 1), kSmsPortNotOpen);  // no InitCom yet
    ASSERT_EQ(sms.InitCom(kModemPort, 9600, "+8613800100500"), 1);
    EXPECT_EQ(sms.InitCom(kModemPort, 9600, "+8613800100500"), 1);  // already
    EXPECT_EQ(sms.SendMsg("5551234", "hi", 2), kSmsUnknownCoding);
    EXPECT_EQ(sms.SendMsg("5551234;\r", "hi", 1), kSmsBadNumber);
    EXPECT_TRUE(modem.Units().empty());
    EXPECT_EQ(sms.SendMsg("5551234", "hi", 1), kSmsSent);
    EXPECT_EQ(sms.SendMsg("5551234", "hi", 0), kSmsSent);
    // A copy has the settings but not the port, which stays with the original.
    COvSMSMsg copy(sms);
    EXPECT_EQ(copy.SendMsg("5551234", "hi", 1), kSmsPortNotOpen);
    copy = sms;
    EXPECT_EQ(copy.InitCom(kModemPort, 9600, "+8613800100500"), 0);  // the port is taken
    const std::vector<std::string> units = modem.Units();
    ASSERT_EQ(units.size(), 8u);
    EXPECT_EQ(units[3],
              "0891683108100005F0"
              "1100"
              "0781551532F4"
              "0008A7"
              "04"
              "00680069");
    EXPECT_EQ(units[7],
              "0891683108100005F0"
              "1100"
              "0781551532F4"
              "00f5A7"
              "02"
              "6869");
}

TEST(ModemRoute, InitFailsWithoutAPortOrBaud) {
    ProgramHome home("smsgsm");
    COvSMSMsg sms;
    EXPECT_EQ(sms.InitCom(0, 9600, "+86"), 0);
    EXPECT_EQ(sms.InitCom(3, 0, "+86"), 0);
    WriteText(home.file("ampwarden.ini"), "[PORTS]\nCOM7=" + home.file("none") + "\n");
    EXPECT_EQ(sms.InitCom(kModemPort, 9600, "+86"), 0);
    EXPECT_EQ(sms.SendMsg("5551234", "hi", 1), kSmsPortNotOpen);
}

TEST(FormEscape, LeavesOnlyUnreservedBytes) {
    EXPECT_EQ(FormEscape("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(FormEscape("a b&c=d%e+f/\xc3\xa9\r\n"), "a%20b%26c%3Dd%25e%2Bf%2F%C3%A9%0D%0A");
    EXPECT_EQ(FormEscape(nullptr), "");
}

}  // namespace
