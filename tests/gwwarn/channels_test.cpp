// Guards the channel workers against real peers: e-mail to an SMTP server on
// loopback, SMS through a web gateway on loopback on the route that
// issmsmode (or 1095) chooses, the pager through a modem on a
// pseudo-terminal. Receiver values that could smuggle commands or headers
// are refused with a record and a watch-log line; a failing or silent peer
// ends that request with its result and the worker goes on; an idle channel
// releases its device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include "contracts/events.h"
#include "contracts/items.h"
#include "gwwarn/warnchannel.h"
#include "ovcomm/ovcomm.h"
#include "ovwarn/peers.h"
#include "support/ptymodem.h"
#include "warnfixture.h"

namespace {

using ChannelTest = warntest::EngineFixture;
using warntest::Eventually;

TEST_F(ChannelTest, EmailReachesTheServerAndAFailedOneIsRecorded) {
    TempDir mail("mail");
    PythonPeer server("smtp_server.py", {mail.path()});
    ASSERT_GT(server.port(), 0);
    m_home.SetSetting("WARNING", "sendtimeout", "3");
    m_home.Define(kEventMainsFailed, kWarnTypeEmail, "Anna", "anna@example.org", "AC Fail",
                  "The mains have failed at the server room.");
    // A receiver whose address would add a header line.
    ASSERT_TRUE(m_home.Sql(
        "INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, wd_userid, "
        "wd_active) VALUES (1058, 3, 'Eve', 'eve@example.org' || char(13) || char(10) || "
        "'Bcc: all@example.org', 'AC Fail', 'x', 2, 1)"));
    Store({{kItemIsEmail, 1}});
    StoreText(kItemSmtpAddr, "127.0.0.1:" + std::to_string(server.port()));
    StoreText(kItemSendEmaill, "ups@example.org");
    ::testing::internal::CaptureStderr();
    Start();
    MainsFail();
    ASSERT_TRUE(m_home.WaitForResults(2, 20000));
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::vector<CWarnResultLog::Record> results = m_home.Results();
    EXPECT_EQ(results[0].status, "Email Send success");
    // The receiver's text first, then where and when.
    EXPECT_EQ(results[0].text.rfind("The mains have failed at the server room.\n\nHost: " +
                                        warntest::HostName() + "\nUPS: ups on Auto\nTime: ",
                                    0),
              0u)
        << results[0].text;
    EXPECT_EQ(results[1].status, "Email Invalid data");
    EXPECT_NE(log.find("e-mail request refused"), std::string::npos);
    auto message = ReadRecord(mail.path(), 1);
    EXPECT_EQ(Field(message, "rcpt_tos"), "anna@example.org");
    EXPECT_EQ(Field(message, "Subject"), "[" + warntest::HostName() + "] AC Fail");
    EXPECT_EQ(Field(message, "body").rfind("The mains have failed at the server room.", 0), 0u);
    EXPECT_FALSE(FileExists(mail.file("2.txt"))) << "the refused receiver got nothing";

    // The server goes away: the next warning fails after the time-out, and
    // the worker still delivers the one after that.
    SilentPort silent;
    StoreText(kItemSmtpAddr, "127.0.0.1:" + std::to_string(silent.port()));
    Send({{kItemCmdEmailSettings, 1}});
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_home.WaitForResults(4, 30000));
    EXPECT_EQ(m_home.Results()[2].status, "Email Send fail");
    StoreText(kItemSmtpAddr, "127.0.0.1:" + std::to_string(server.port()));
    Send({{kItemCmdEmailSettings, 1}});
    MainsFail();
    ASSERT_TRUE(m_home.WaitForResults(6, 20000));
    EXPECT_EQ(m_home.Results()[4].status, "Email Send success");
}

TEST_F(ChannelTest, SmsTakesTheRouteOfTheSettingsAndRefusesBadNumbers) {
    TempDir posts("posts");
    PythonPeer gateway("http_server.py", {posts.path()});
    ASSERT_GT(gateway.port(), 0);
    m_home.Define(kEventMainsFailed, kWarnTypeSms, "Anna", "+4915112345", "AC Fail",
                  "AC fail & 50% load = ok?");
    // A number that would carry a modem command and forge a log line.
    m_home.Define(kEventMainsFailed, kWarnTypeSms, "Eve", "0151;AT+CMGS\n:forged", "AC Fail", "x");
    Store({{kItemIsSms, 1}, {kItemIsSmsMode, 1}});
    StoreText(kItemUrl, "http://127.0.0.1:" + std::to_string(gateway.port()) + "/send");
    StoreText(kItemUrlUser, "ups user");
    StoreText(kItemUrlPass, "p&ss=1%");
    StoreText(kItemUrlExt, "");
    ::testing::internal::CaptureStderr();
    Start();
    ASSERT_TRUE(Engine().HasWorker(kWarnTypeSms));
    MainsFail();
    ASSERT_TRUE(m_home.WaitForResults(2, 20000));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_home.Results()[0].status, "SMS Send success");
    EXPECT_EQ(m_home.Results()[1].status, "SMS Invalid data");
    EXPECT_NE(log.find("not a phone number: 0151;AT+CMGS\\x0A:forged"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n:forged"), std::string::npos);
    auto post = ReadRecord(posts.path(), 1);
    EXPECT_EQ(Field(post, "path"), "/send");
    EXPECT_EQ(Field(post, "form.phone"), "+4915112345");
    const std::string sms = Field(post, "form.sms");
    EXPECT_EQ(sms.rfind("[" + warntest::HostName() + "] AC fail & 50% load = ok?; at ", 0), 0u)
        << sms;
    EXPECT_EQ(sms.substr(sms.size() - 17), "; UPS ups on Auto") << sms;
    EXPECT_EQ(Field(post, "form.user"), "ups user");
    EXPECT_EQ(Field(post, "form.psw"), "p&ss=1%");
    EXPECT_FALSE(FileExists(posts.file("2.txt")));

    // A member that sends 1095 chooses the modem route; without a modem
    // port the channel cannot start, and its warnings are invalid data.
    Send({{kItemSmsRoute, 0}, {kItemCmdSmsSettings, 1}});
    EXPECT_FALSE(Engine().HasWorker(kWarnTypeSms));
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_home.WaitForResults(4));
    EXPECT_EQ(m_home.Results()[2].status, "SMS Invalid data");
}

TEST_F(ChannelTest, APagerModemThatStaysSilentFailsThatCallOnlyAndIsReleasedWhenIdle) {
    std::atomic<bool> answering{false};
    PtyModem modem([&](const std::string& c) {
        if (!answering) {
            return std::string();
        }
        return c.rfind("ATDT", 0) == 0 ? std::string("\r\nCONNECT 1200\r\n")
                                       : std::string("\r\nOK\r\n");
    });
    m_home.SetSetting("PORTS", "COM3", modem.path());
    m_home.Define(kEventMainsFailed, kWarnTypePager, "Anna", "0301234", "911");
    m_home.Define(kEventMainsFailed, kWarnTypePager, "Eve", "0301234", "9;ATZ");
    // A receiver's contact holds its information code after a comma.
    m_home.Define(kEventMainsFailed, kWarnTypePager, "Bob", "0305678,56", "911");
    Store({{kItemIsBp, 1}, {kItemBpCom, 3}, {kItemIdleTime, 20}});
    Start();
    MainsFail();
    ASSERT_TRUE(m_home.WaitForResults(3, 30000));
    EXPECT_EQ(m_home.Results()[0].status, "BP Pager Send fail") << "no answer to ATH";
    EXPECT_EQ(m_home.Results()[1].status, "BP Pager Invalid data");

    answering = true;
    Send({{kItemMainsFailed, 0}});
    Send({{kItemMainsFailed, 1}});
    ASSERT_TRUE(m_home.WaitForResults(6, 30000));
    EXPECT_EQ(m_home.Results()[3].status, "BP Pager Send success");
    EXPECT_EQ(m_home.Results()[5].status, "BP Pager Send success");
    EXPECT_TRUE(modem.WaitForCommand("ATDT0301234,911"));
    EXPECT_TRUE(modem.WaitForCommand("ATDT0305678,56,911"));
    for (const std::string& c : modem.Commands()) {
        EXPECT_EQ(c.find("ATZ"), std::string::npos) << "the refused code never reached the modem";
    }
    // Twenty idle passes later the port is free for others.
    EXPECT_TRUE(Eventually([] {
        COvComm other;
        return other.Initialize(3, 19200, kComReadThreaded) == 1;
    }));
}

// A stop while an SMS waits on a web gateway that took the connection and
// never answers (within a time-out far past the stop's bound): the post is
// ended at once, recorded as failed, and the engine goes without delay.
TEST_F(ChannelTest, AStopEndsAnSmsPostThatAGatewayNeverAnswers) {
    SilentPort gateway;
    ASSERT_GT(gateway.port(), 0);
    m_home.SetSetting("WARNING", "sendtimeout", "120");
    m_home.Define(kEventMainsFailed, kWarnTypeSms, "Anna", "+4915112345", "AC Fail", "AC fail");
    Store({{kItemIsSms, 1}, {kItemIsSmsMode, 1}});
    StoreText(kItemUrl, "http://127.0.0.1:" + std::to_string(gateway.port()) + "/send");
    Start();
    MainsFail();
    // A deliberate wait: the worker has taken the request and posts it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(m_home.Results().empty());
    const auto stop = std::chrono::steady_clock::now();
    m_warn.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(3));
    ASSERT_EQ(m_home.Results().size(), 1u);
    EXPECT_EQ(m_home.Results()[0].status, "SMS Send fail");
}

// A sender stuck past the worker's stop bound (a modem that takes the dial
// and then stays silent for the call's 30 s) is given up on by the stop: the
// engine goes within the bound, and the worker, kept with what it holds,
// ends its call later without touching the engine or recording anything.
TEST_F(ChannelTest, AWorkerStuckPastTheStopBoundIsGivenUpAndRecordsNothingAfterTheStop) {
    std::atomic<bool> dialled{false};
    PtyModem modem([&](const std::string& c) {
        if (c.rfind("ATDT", 0) == 0) {
            dialled = true;
            return std::string();
        }
        return std::string("\r\nOK\r\n");
    });
    m_home.SetSetting("PORTS", "COM3", modem.path());
    m_home.Define(kEventMainsFailed, kWarnTypePager, "Anna", "0301234", "911");
    Store({{kItemIsBp, 1}, {kItemBpCom, 3}});
    Start();
    MainsFail();
    ASSERT_TRUE(Eventually([&] { return dialled.load(); }, 15000));
    const auto stop = std::chrono::steady_clock::now();
    m_warn.reset();
    const auto took = std::chrono::steady_clock::now() - stop;
    EXPECT_GE(took, std::chrono::milliseconds(9900));
    EXPECT_LT(took, std::chrono::seconds(12));
    // A deliberate wait: the worker's call must run out (30 s from the dial)
    // while this process lives, for its return to meet the freed engine.
    std::this_thread::sleep_for(std::chrono::seconds(22));
    EXPECT_TRUE(m_home.Results().empty()) << "nothing recorded after the stop";
}

TEST_F(ChannelTest, TransportSettingsAreLoggedWithTheirControlBytesEscaped) {
    // Any member of the channel may set them; the set-up lines must not let
    // a value end the line and forge another.
    Store({{kItemIsEmail, 1}, {kItemIsSms, 1}, {kItemIsSmsMode, 0}, {kItemIsAttestation, 1}});
    StoreText(kItemSmtpAddr, "127.0.0.1\n[forged] server");
    StoreText(kItemSendEmaill, "ups@example.org\r\n[forged] mailbox");
    StoreText(kItemEmailUser, "ups\n[forged] user");
    StoreText(kItemNoteCenter, "+49\n[forged] centre");
    ::testing::internal::CaptureStderr();
    Start();
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (const char* forged : {"server", "mailbox", "user", "centre"}) {
        EXPECT_EQ(log.find(std::string("\n[forged] ") + forged), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("\\x0A[forged] ") + forged), std::string::npos) << log;
    }
}

TEST_F(ChannelTest, ASoundOptionOfZeroPlaysNothingAndCountsAsFailed) {
    m_home.Define(kEventMainsFailed, kWarnTypeSound, "SYSTEM", " ", "utilfail.wav");
    Store({{kItemIsSound, 1}, {kItemSoundDegree, 0}});
    Start();
    MainsFail();
    ASSERT_TRUE(m_home.WaitForResults(1));
    EXPECT_EQ(m_home.Results()[0].status, "Speaker Send fail");
    EXPECT_EQ(m_home.Results()[0].text, m_home.path() + "sound/utilfail.wav");
}

}  // namespace

namespace {

// A webhook and a command receiver of the mains failure: each gets the
// event with the readings the channel holds, on workers of their own that
// start with the first request, and each delivery is in the result log.
TEST_F(ChannelTest, WebhookAndCommandReceiversGetTheEventsFactsAndAreRecorded) {
    TempDir web("web");
    TempDir out("cmd");
    ASSERT_TRUE(web.ok() && out.ok());
    chmod(out.path().c_str(), 0777);
    PythonPeer server("http_server.py", {web.path()});
    ASSERT_GT(server.port(), 0);
    const std::string report = out.file("env");
    const std::string script = out.file("receiver.sh");
    WriteText(script, "#!/bin/sh\nenv > \"$1\"\n");
    chmod(script.c_str(), 0755);
    m_home.Define(kEventMainsFailed, kWarnTypeWebhook, "Ops",
                  "http://127.0.0.1:" + std::to_string(server.port()) + "/hook", "AC Fail");
    m_home.Define(kEventMainsFailed, kWarnTypeCommand, "Ops", script + " " + report, "AC Fail");
    m_home.Define(kEventMainsFailed, kWarnTypeCommand, "Ops", "/nonexistent/notify", "AC Fail");
    Start();
    EXPECT_FALSE(Engine().HasWorker(kWarnTypeWebhook));
    SendItem(warntest::FloatItem(231.5f, kItemInputVoltage));
    SendItem(warntest::FloatItem(88.0f, kItemBatteryCapacity));
    MainsFail();
    ASSERT_TRUE(m_home.WaitForResults(3, 20000));
    std::vector<std::string> statuses;
    for (const CWarnResultLog::Record& r : m_home.Results()) {
        statuses.push_back(r.status);
        EXPECT_EQ(r.text, "AC Fail");
        EXPECT_EQ(r.from, "User:Ops ");
    }
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<std::string>{"Command Send fail", "Command Send success",
                                                  "Webhook Send success"}));
    const std::string body = Field(ReadRecord(web.path(), 1), "body");
    EXPECT_NE(body.find(R"("event":1058,"name":"AC Fail")"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("readings":{"input_voltage":231.5,"battery_charge":88.0})"),
              std::string::npos)
        << body;
    const std::string env = ReadText(report);
    EXPECT_NE(env.find("NOTIFYTYPE=ONBATT\n"), std::string::npos) << env;
    EXPECT_NE(env.find("UPSNAME=ups@"), std::string::npos) << env;
    EXPECT_NE(env.find("AMPWARDEN_INPUT_VOLTAGE=231.5\n"), std::string::npos) << env;
}

// A flapping line, on the engine's clock that the test moves: the webhook
// and the command hear of the first failure at once, and of the two held
// back as one warning that says how many it stands for, as the other
// channels' texts do.
TEST_F(ChannelTest, WebhookAndCommandReceiversAreToldHowManyOnsetsAHeldWarningStandsFor) {
    std::atomic<std::int64_t> now{1000};
    m_options.clockMs = [&now] { return now.load(); };
    m_home.SetSetting("WARNING", "warninterval", "60");
    TempDir web("web");
    TempDir out("cmd");
    ASSERT_TRUE(web.ok() && out.ok());
    chmod(out.path().c_str(), 0777);
    PythonPeer server("http_server.py", {web.path()});
    ASSERT_GT(server.port(), 0);
    const std::string report = out.file("env");
    const std::string script = out.file("receiver.sh");
    WriteText(script, "#!/bin/sh\nenv | grep '^AMPWARDEN_REPEATS=' >> \"$1\"\n");
    chmod(script.c_str(), 0755);
    m_home.Define(kEventMainsFailed, kWarnTypeWebhook, "Ops",
                  "http://127.0.0.1:" + std::to_string(server.port()) + "/hook", "AC Fail");
    m_home.Define(kEventMainsFailed, kWarnTypeCommand, "Ops", script + " " + report, "AC Fail");
    Start();
    // Onsets of the failure: three (the first 0 only arms).
    for (int value : {0, 1, 0, 1, 0, 1}) {
        Send({{kItemMainsFailed, value}});
        now += 100;
    }
    ASSERT_TRUE(m_home.WaitForResults(2, 20000));
    now += 60000;
    EXPECT_EQ(Engine().SendDueWarnings(), -1);
    ASSERT_TRUE(m_home.WaitForResults(4, 20000));
    const std::string first = Field(ReadRecord(web.path(), 1), "body");
    const std::string held = Field(ReadRecord(web.path(), 2), "body");
    EXPECT_NE(first.find(R"("repeats":1,)"), std::string::npos) << first;
    EXPECT_NE(held.find(R"("repeats":2,)"), std::string::npos) << held;
    EXPECT_NE(held.find(R"("message":"AC Fail",)"), std::string::npos)
        << "the text stays the receiver's";
    EXPECT_TRUE(Eventually([&] { return ReadText(report).size() >= 40; }));
    EXPECT_EQ(ReadText(report), "AMPWARDEN_REPEATS=1\nAMPWARDEN_REPEATS=2\n");
}

}  // namespace
