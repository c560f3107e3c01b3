// Guards the e-mail sender against a real SMTP server on loopback: the
// delivered message's headers and UTF-8 body, AUTH only when it is on,
// STARTTLS with the certificate checked, the refusal of addresses that could
// add headers or receivers, and a server that is down, refuses or stays
// silent ending the send as a failure within the time-out.
#include "ovwarn/ovemailmsg.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ovapi/processpath.h"
#include "ovapi/watch.h"
#include "ovwarn/peers.h"
#include "ovwarn/sendabort.h"
#include "ovwarn/smtplink.h"

namespace {

// The senders' watch log, every level, goes to one file per test process:
// its settings are read at the module's first message, here, from a program
// directory of its own, in a namespace of this process's own.
class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<TempDir>("emaillog");
        ASSERT_TRUE(dir_->ok());
        namespace_ = UseOwnNamespace("t_email_");
        file_ = dir_->file("warn.log");
        WriteText(dir_->file(ProgramBaseName() + "_OvDebug.ini"),
                  "[OVWARND.dll]\nLEVEL=100\nFILE_NAME=" + file_ + "\n");
        setenv("AMPWARDEN_HOME", dir_->path().c_str(), 1);
        InitWatch("OVWARND.dll", kWatchDetail);
        Watch("the log of this test\n");
        unsetenv("AMPWARDEN_HOME");
    }
    void TearDown() override {
        if (DIR* dir = opendir("/dev/shm")) {
            while (dirent* e = readdir(dir)) {
                if (std::string(e->d_name).rfind(namespace_, 0) == 0) {
                    shm_unlink(("/" + std::string(e->d_name)).c_str());
                }
            }
            closedir(dir);
        }
        dir_.reset();
    }
    static std::string Log() { return ReadText(file_); }

private:
    static inline std::string file_;
    std::unique_ptr<TempDir> dir_;
    std::string namespace_;
};

const auto* const kLogEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class EmailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.ok() && mail_.ok());
        Settings("");
    }
    // The settings file: a short time-out, and extra WARNING lines.
    void Settings(const std::string& extra) {
        WriteText(home_.file("ampwarden.ini"), "[WARNING]\nsendtimeout=3\n" + extra);
    }
    std::string Server(const PythonPeer& peer) const {
        return "127.0.0.1:" + std::to_string(peer.port());
    }

    ProgramHome home_{"email"};
    TempDir mail_{"mail"};
};

TEST_F(EmailTest, DeliversAMessageWithItsHeadersAndUtf8Body) {
    PythonPeer server("smtp_server.py", {mail_.path()});
    ASSERT_GT(server.port(), 0);
    COvEmailMsg sender;
    ASSERT_EQ(sender.Init(Server(server).c_str(), "ups@example.org", nullptr, nullptr), 1);
    const std::string subject = "Netzausfall \xe2\x80\x93 USV l\xc3\xa4uft auf Batterie";
    const std::string body = "Mains failed at 12:00.\nLoad 40 %.\n\xe4\xb8\xad\xe6\x96\x87\n.\nend";
    EXPECT_NE(sender.SendMsg("admin@example.org", subject.c_str(), body.c_str()), 0);

    const auto mail = ReadRecord(mail_.path(), 1);
    EXPECT_EQ(Field(mail, "mail_from"), "ups@example.org");
    EXPECT_EQ(Field(mail, "rcpt_tos"), "admin@example.org");
    EXPECT_EQ(Field(mail, "Subject"), subject);
    EXPECT_EQ(Field(mail, "From"), "ups@example.org");
    EXPECT_EQ(Field(mail, "To"), "admin@example.org");
    EXPECT_EQ(Field(mail, "date_ok"), "1");
    EXPECT_NE(Field(mail, "Message-ID").find('@'), std::string::npos);
    EXPECT_EQ(Field(mail, "MIME-Version"), "1.0");
    EXPECT_EQ(Field(mail, "Content-Type"), "text/plain; charset=\"UTF-8\"");
    EXPECT_EQ(Field(mail, "defects"), "0");
    // Lines travel with CR LF; a lone "." line is not the message's end.
    EXPECT_EQ(Field(mail, "body"),
              "Mains failed at 12:00.\r\nLoad 40 %.\r\n\xe4\xb8\xad\xe6\x96\x87\r\n.\r\nend");
    EXPECT_EQ(Field(mail, "login"), "");
    EXPECT_EQ(Field(mail, "tls"), "0");

    // Each message has its own Message-ID; no mailbox means the default one.
    COvEmailMsg second;
    ASSERT_EQ(second.Init(Server(server).c_str(), "", nullptr, nullptr), 1);
    EXPECT_NE(second.SendMsg("admin@example.org", "Plain subject", ""), 0);
    const auto other = ReadRecord(mail_.path(), 2);
    EXPECT_EQ(Field(other, "mail_from"), kDefaultMailSender);
    EXPECT_EQ(Field(other, "Subject"), "Plain subject");
    EXPECT_NE(Field(other, "Message-ID"), Field(mail, "Message-ID"));
}

TEST_F(EmailTest, AuthenticatesOnlyWhenCredentialsAreGiven) {
    PythonPeer server("smtp_server.py", {mail_.path(), "--auth", "ups", "s3cret"});
    ASSERT_GT(server.port(), 0);
    COvEmailMsg authed;
    ASSERT_EQ(authed.Init(Server(server).c_str(), "ups@example.org", "ups", "s3cret"), 1);
    EXPECT_NE(authed.SendMsg("admin@example.org", "Authenticated", "body"), 0);
    EXPECT_EQ(Field(ReadRecord(mail_.path(), 1), "login"), "ups");

    // Authentication off: no AUTH, and this server wants one.
    COvEmailMsg anonymous;
    ASSERT_EQ(anonymous.Init(Server(server).c_str(), "ups@example.org", nullptr, nullptr), 1);
    EXPECT_EQ(anonymous.SendMsg("admin@example.org", "Anonymous", "body"), 0);
    COvEmailMsg wrong;
    ASSERT_EQ(wrong.Init(Server(server).c_str(), "ups@example.org", "ups", "guess"), 1);
    EXPECT_EQ(wrong.SendMsg("admin@example.org", "Wrong", "body"), 0);
    // The client stays set up after a failure and sends again.
    EXPECT_NE(authed.SendMsg("admin@example.org", "Again", "body"), 0);
    EXPECT_EQ(Field(ReadRecord(mail_.path(), 2), "Subject"), "Again");
    // Sends and failures were logged, the password never.
    const std::string log = LogEnvironment::Log();
    EXPECT_NE(log.find("send email message: GetMailBox:admin@example.org Topic:Again"),
              std::string::npos);
    EXPECT_NE(log.find("email to admin@example.org not sent"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("guess"), std::string::npos);
}

TEST_F(EmailTest, UsesStartTlsAndChecksTheServersCertificate) {
    ASSERT_TRUE(MakeCertificate(mail_));
    PythonPeer server("smtp_server.py", {mail_.path(), "--tls", mail_.file("cert.pem"),
                                         mail_.file("key.pem"), "--auth", "ups", "s3cret"});
    ASSERT_GT(server.port(), 0);
    // A certificate that no known authority signed is refused.
    COvEmailMsg untrusted;
    ASSERT_EQ(untrusted.Init(Server(server).c_str(), "ups@example.org", "ups", "s3cret"), 1);
    EXPECT_EQ(untrusted.SendMsg("admin@example.org", "Untrusted", "body"), 0);

    Settings("cafile=" + mail_.file("cert.pem") + "\n");
    COvEmailMsg trusted;
    ASSERT_EQ(trusted.Init(Server(server).c_str(), "ups@example.org", "ups", "s3cret"), 1);
    EXPECT_NE(trusted.SendMsg("admin@example.org", "Over TLS", "body"), 0);
    const auto mail = ReadRecord(mail_.path(), 1);
    EXPECT_EQ(Field(mail, "tls"), "1");
    EXPECT_EQ(Field(mail, "login"), "ups");
    EXPECT_EQ(Field(mail, "Subject"), "Over TLS");
}

TEST_F(EmailTest, LineBreaksCanAddNoHeaderAndNoReceiver) {
    PythonPeer server("smtp_server.py", {mail_.path()});
    ASSERT_GT(server.port(), 0);
    COvEmailMsg sender;
    ASSERT_EQ(sender.Init(Server(server).c_str(), "ups@example.org", nullptr, nullptr), 1);
    for (const char* to : {"admin@example.org\r\nBcc: evil@example.org",
                           "admin@example.org>\r\nRCPT TO:<evil@example.org",
                           "admin@example.org\nX: y", "admin@example.org\t"}) {
        EXPECT_EQ(sender.SendMsg(to, "Hi", "body"), 0);
    }
    EXPECT_NE(sender.SendMsg("admin@example.org", "Hi\r\nBcc: evil@example.org\n", "body"), 0);
    const auto mail = ReadRecord(mail_.path(), 1);
    EXPECT_EQ(Field(mail, "rcpt_tos"), "admin@example.org");
    EXPECT_EQ(Field(mail, "Subject"), "Hi Bcc: evil@example.org");
    EXPECT_EQ(Field(mail, "header_names").find("Bcc"), std::string::npos);
    EXPECT_FALSE(FileExists(mail_.file("2.txt")));
    // Nor a line of the log, where the send is noted with its subject.
    EXPECT_EQ(LogEnvironment::Log().find("\nBcc: evil"), std::string::npos)
        << LogEnvironment::Log();

    // A mailbox with a line break cannot send either.
    COvEmailMsg forged;
    ASSERT_EQ(forged.Init(Server(server).c_str(), "ups@example.org\r\nBcc: x@y", nullptr, nullptr),
              1);
    EXPECT_EQ(forged.SendMsg("admin@example.org", "Hi", "body"), 0);

    // Nor can a server's name, and the failure's line cannot forge another.
    COvEmailMsg badServer;
    ASSERT_EQ(badServer.Init("127.0.0.1:1\n[forged] line", "ups@example.org", nullptr, nullptr), 1);
    EXPECT_EQ(badServer.SendMsg("admin@example.org", "Hi", "body"), 0);
    EXPECT_EQ(LogEnvironment::Log().find("\n[forged] line"), std::string::npos)
        << LogEnvironment::Log();
}

// The time-out bounds the send as a whole: a server that took the session
// and then stopped answering does not answer QUIT either, and closing the
// session must not wait for it.
TEST_F(EmailTest, AServerThatIsDownRefusesOrStaysSilentIsAFailureWithinTheTimeOut) {
    PythonPeer refusing("smtp_server.py", {mail_.path(), "--refuse", "nobody"});
    ASSERT_GT(refusing.port(), 0);
    TempDir stalledMail("stalledmail");
    PythonPeer stalling("smtp_server.py", {stalledMail.path(), "--stall"});
    ASSERT_GT(stalling.port(), 0);
    SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    // sendtimeout is 3 s.
    const struct {
        std::string server;
        const char* to;
        long atLeastMs;
        long atMostMs;
    } cases[] = {
        {"127.0.0.1:" + std::to_string(DownPort()), "admin@example.org", 0, 1000},
        {Server(refusing), "nobody@example.org", 0, 2000},
        {"127.0.0.1:" + std::to_string(silent.port()), "admin@example.org", 2900, 4000},
        {Server(stalling), "admin@example.org", 2900, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        COvEmailMsg sender;
        ASSERT_EQ(sender.Init(c.server.c_str(), "ups@example.org", nullptr, nullptr), 1);
        const auto start = Clock::now();
        EXPECT_EQ(sender.SendMsg(c.to, "Hi", "body"), 0);
        const long took = MsSince(start);
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LT(took, c.atMostMs);
    }
    EXPECT_TRUE(FileExists(stalledMail.file("stalled"))) << "the stalling server had the data";
}

// A worker that must stop ends its send from another thread: the send to a
// server that stopped answering gives up at once, and so does every later
// one, without a connection.
TEST_F(EmailTest, AnAbortedSendEndsAtOnceAndLaterSendsFailBeforeTheyBegin) {
    Settings("sendtimeout=30\n");
    TempDir stalledMail("stalledmail");
    PythonPeer stalling("smtp_server.py", {stalledMail.path(), "--stall"});
    ASSERT_GT(stalling.port(), 0);
    auto abort = std::make_shared<CSendAbort>();
    COvEmailMsg sender;
    sender.SetAbort(abort);
    ASSERT_EQ(sender.Init(Server(stalling).c_str(), "ups@example.org", nullptr, nullptr), 1);
    std::thread stopper([&] {
        for (int i = 0; i < 500 && !FileExists(stalledMail.file("stalled")); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        abort->Abort();
    });
    const auto start = Clock::now();
    EXPECT_EQ(sender.SendMsg("admin@example.org", "Hi", "body"), 0);
    stopper.join();
    EXPECT_TRUE(FileExists(stalledMail.file("stalled")));
    EXPECT_LT(MsSince(start), 5000);

    PythonPeer server("smtp_server.py", {mail_.path()});
    ASSERT_GT(server.port(), 0);
    COvEmailMsg later;
    ASSERT_EQ(later.Init(Server(server).c_str(), "ups@example.org", nullptr, nullptr), 1);
    later.SetAbort(abort);
    EXPECT_EQ(later.SendMsg("admin@example.org", "Hi", "body"), 0);
    EXPECT_TRUE(ReadRecord(mail_.path(), 1, 300).empty()) << "nothing was delivered";
    EXPECT_NE(LogEnvironment::Log().find("the send was stopped"), std::string::npos);
}

TEST(EmailSender, RefusesMissingSettingsAndMasksSecrets) {
    COvEmailMsg sender;
    EXPECT_EQ(sender.SendMsg("a@b", "s", "b"), 0);  // not initialised
    EXPECT_EQ(sender.Init(nullptr, "a@b", nullptr, nullptr), 0);
    EXPECT_EQ(sender.Init("", "a@b", nullptr, nullptr), 0);
    ASSERT_EQ(sender.Init("127.0.0.1:1", "a@b", nullptr, nullptr), 1);
    EXPECT_EQ(sender.Init("", "", nullptr, nullptr), 1);  // already initialised
    EXPECT_EQ(sender.SendMsg("", "s", "b"), 0);
    EXPECT_EQ(sender.SendMsg("a@b", "", "b"), 0);
    EXPECT_EQ(sender.SendMsg(nullptr, nullptr, nullptr), 0);
    // Copies have clients of their own (the sanitizer build sees a double
    // free or a leak).
    COvEmailMsg copy(sender);
    EXPECT_EQ(copy.Init("", "", nullptr, nullptr), 1);
    COvEmailMsg assigned;
    assigned = copy;
    EXPECT_EQ(assigned.Init("", "", nullptr, nullptr), 1);
    EXPECT_STREQ(MaskSecret("s3cret"), "********");
    EXPECT_STREQ(MaskSecret(""), "");
    EXPECT_STREQ(MaskSecret(nullptr), "");
    CSmtpLink link("x@y");
    link.SetSmtpServer("127.0.0.1:1", nullptr, nullptr);
    EXPECT_EQ(link.SendTo("a@b", "s", "b", "file.txt"), 0);  // no attachments
}

}  // namespace
