// Guards ampwardenctl against the real service on the simulator, run as an
// admin would run it: a member of the group "ampwarden" (a child that drops
// to its own uid with the group) sets up an e-mail receiver, sends a test
// mail to the loopback SMTP server, is warned of a mains failure, reads the
// state, the countdown and the events during it and refuses the shutdown;
// UPS commands are root's unless the settings allow instant commands; a
// stranger (uid 65534) is refused every command with the console's message.
// As root the test runs in a mount namespace of its own, whose /etc/group
// has the group "ampwarden" when this machine has none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "accessgroup.h"
#include "contracts/events.h"
#include "contracts/items.h"
#include "e2efixture.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/profile.h"
#include "ovwarn/peers.h"
#include "support/stranger.h"

namespace {

using e2e::CHome;
using e2e::CProgram;
using e2e::Eventually;

constexpr int kCom = 9;
constexpr uid_t kMemberUid = 65533;
gid_t g_groupGid = 0;
bool g_haveGroup = false;

enum class As { kSelf, kMember, kStranger };

void ProvideGroup() {
    const e2e::AccessGroup group = e2e::ProvideAccessGroup();
    g_haveGroup = group.there;
    g_groupGid = group.gid;
}

// One run of ampwardenctl as who; its exit status and output.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

class CCtl {
public:
    CCtl(As who, const std::vector<std::string>& args, const std::string& dir) : m_dir(dir) {
        const std::string out = m_dir + "ctl.out";
        const std::string err = m_dir + "ctl.err";
        unlink(out.c_str());
        unlink(err.c_str());
        const std::string program = CHome::Bin() + "ampwardenctl";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(o, 1);
            dup2(e, 2);
            bool dropped = true;
            if (who == As::kMember && geteuid() == 0) {
                const gid_t groups[] = {g_groupGid};
                dropped = setgroups(1, groups) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                          setresuid(kMemberUid, kMemberUid, kMemberUid) == 0;
            } else if (who == As::kStranger) {
                dropped = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                          setresuid(kStrangerUid, kStrangerUid, kStrangerUid) == 0;
            }
            if (dropped) {
                execv(program.c_str(), argv.data());
            }
            _exit(127);
        }
        close(o);
        close(e);
    }
    ~CCtl() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    CCtl(const CCtl&) = delete;
    CCtl& operator=(const CCtl&) = delete;

    std::string Out() const { return ReadText(m_dir + "ctl.out"); }
    void Signal(int sig) const { kill(m_pid, sig); }
    Ran Wait(int timeoutMs = 60000) {
        Ran ran;
        const auto end = e2e::Clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (!m_ended && e2e::Clock::now() < end) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ran.out = Out();
        ran.err = ReadText(m_dir + "ctl.err");
        return ran;
    }

private:
    std::string m_dir;
    pid_t m_pid = -1;
    bool m_ended = false;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_sim.Path().empty()) << "upssim did not start";
        ASSERT_GT(m_smtp.port(), 0) << "the SMTP server did not start";
        ASSERT_TRUE(m_watcher.Join("Global\\Ampwarden"));
        // The member reaches the program directory, its settings and the
        // database as the package's group does.
        if (g_haveGroup) {
            for (const std::string& path : {m_home.Dir(), m_home.File("run"), m_out.path()}) {
                chown(path.c_str(), 0, g_groupGid);
                chmod(path.c_str(), 02770);
            }
            chown(m_home.File("gridwarden.mdb").c_str(), 0, g_groupGid);
            chmod(m_home.File("gridwarden.mdb").c_str(), 0660);
        }
    }

    void StartService(const std::string& network = "") {
        m_home.Settings("[PORTS]\nCOM" + std::to_string(kCom) + "=" + m_sim.Path() +
                        "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) +
                        "\n[CRISIS]\nisacfaildelay=1\nisacfaildelaytime=5\n"
                        "[WARNING]\niswindow=0\nissound=0\nscantime=1\nisemail=1\nisattestation=0\n"
                        "smtpaddr=127.0.0.1:" +
                        std::to_string(m_smtp.port()) +
                        "\nsendemaill=ups@example.org\n[RECORD]\nisaffair=1\n[NETWORK]\n" +
                        network);
        m_service =
            std::make_unique<CProgram>("AwService", std::vector<std::string>{},
                                       std::vector<std::string>{}, m_home.File("service.out"));
        ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 0, 20000))
            << ReadText(m_home.File("service.out"));
    }

    void TearDown() override {
        if (m_service) {
            m_service->Signal(SIGCONT);  // a test may have stopped it
            m_service->Signal(SIGTERM);
            m_service->Wait(30000);
        }
    }

    Ran Ctl(As who, const std::vector<std::string>& args) {
        return CCtl(who, args, m_out.path()).Wait();
    }

    CHome m_home;
    TempDir m_mail{"ctlmail"};
    TempDir m_out{"ctlout"};
    upssim::Simulator m_sim;
    PythonPeer m_smtp{"smtp_server.py", {m_mail.path()}};
    upssim::Peer m_watcher;
    std::unique_ptr<CProgram> m_service;
};

TEST_F(CtlTest, AMemberSetsUpEmailAndReadsAndRefusesAMainsFailure) {
    StartService();
    const As member = g_haveGroup ? As::kMember : As::kSelf;

    Ran added = Ctl(member, {"receivers", "add", "email", "alice", "alice@example.org"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_TRUE(Has(added.out, "added receiver 1: alice")) << added.out;
    Ran refused = Ctl(member, {"receivers", "add", "email", "bob", "not-an-address"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Has(refused.err, "Email address error!")) << refused.err;
    Ran listed = Ctl(member, {"receivers", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "{\"id\":1,\"channel\":\"email\",\"type\":\"Email\",\"name\":\"alice\","
              "\"contact\":\"alice@example.org\"}\n");

    Ran test = Ctl(member, {"test", "email", "alice"});
    EXPECT_EQ(test.status, 0) << test.err;
    EXPECT_EQ(test.out, "email to alice <alice@example.org>: Send success\n");
    EXPECT_EQ(Field(ReadRecord(m_mail.path(), 1), "rcpt_tos"), "alice@example.org");

    // The receiver is warned: the warning engine read the new rows.
    const std::size_t mark = m_watcher.Mark();
    m_sim.Send("mains fail");
    ASSERT_TRUE(
        m_watcher.WaitFor(kItemCountdownOwner, static_cast<int>(kEventMainsFailed), 15000, mark));
    EXPECT_EQ(Field(ReadRecord(m_mail.path(), 2, 15000), "rcpt_tos"), "alice@example.org");

    Ran status = Ctl(member, {"status"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_TRUE(Has(status.out, "on battery")) << status.out;
    EXPECT_TRUE(Has(status.out, " s ago\n")) << "the UPS answers: " << status.out;
    EXPECT_TRUE(Has(status.out, "COM9 (" + m_sim.Path() + ")")) << status.out;
    EXPECT_TRUE(Has(status.out, "AC Fail: this computer shuts down in ")) << status.out;
    Ran json = Ctl(member, {"status", "--json"});
    EXPECT_TRUE(Has(json.out, "\"status\":\"OB\"")) << json.out;
    EXPECT_TRUE(Has(json.out, "\"countdown\":{\"event\":1058,\"name\":\"AC Fail\"")) << json.out;

    ASSERT_TRUE(Eventually(
        [&] {
            return Has(Ctl(member, {"events", "--csv"}).out, "AC Fail");
        },
        10000));
    Ran csv = Ctl(member, {"events", "--csv", "--level", "warning"});
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n') + 1), "Time,Level,Name,IP address,Memo\r\n");
    EXPECT_TRUE(Has(csv.out, ",AC Fail,COM9,")) << csv.out;

    Ran refusal = Ctl(member, {"refuse"});
    EXPECT_EQ(refusal.status, 0) << refusal.err;
    EXPECT_EQ(refusal.out, "the shutdown for AC Fail was refused: this computer stays on\n");
    EXPECT_TRUE(Has(Ctl(member, {"status"}).out, "Countdown         none"));
    Ran again = Ctl(member, {"refuse"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(Has(again.err, "no countdown runs")) << again.err;
    EXPECT_FALSE(FileExists(m_home.PowerFile()));

    Ran removed = Ctl(member, {"receivers", "remove", "alice"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(Ctl(member, {"receivers"}).out, "ID  Channel  Name  Contact\n");
}

// A webhook and a command receiver, added from the shell and tried with a
// test send, are both told of a mains failure from the UPS: the webhook
// server gets the event as JSON, the command (run as an account without
// rights) writes its environment to a file, and both are in the result log.
TEST_F(CtlTest, WebhookAndCommandReceiversAreToldOfAMainsFailure) {
    TempDir web("ctlweb");
    PythonPeer server("http_server.py", {web.path()});
    ASSERT_GT(server.port(), 0);
    chmod(m_out.path().c_str(), 0777);
    const std::string script = m_out.file("receiver.sh");
    // The file appears whole, with the account's uid as its last line: read
    // between env and id, it would end in another line and pass for uid 0.
    WriteText(script,
              "#!/bin/sh\n{ env; id -u; } > \"$1.part.$AMPWARDEN_EVENT\" && "
              "mv \"$1.part.$AMPWARDEN_EVENT\" \"$1.$AMPWARDEN_EVENT\"\n");
    chmod(script.c_str(), 0755);
    StartService();
    const As member = g_haveGroup ? As::kMember : As::kSelf;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/ups";
    Ran hook = Ctl(member, {"receivers", "add", "webhook", "ops", url});
    ASSERT_EQ(hook.status, 0) << hook.err;
    Ran command =
        Ctl(member, {"receivers", "add", "command", "script", script + " " + m_out.file("env")});
    ASSERT_EQ(command.status, 0) << command.err;
    Ran listed = Ctl(member, {"receivers"});
    EXPECT_TRUE(Has(listed.out, "webhook")) << listed.out;
    EXPECT_TRUE(Has(listed.out, "command")) << listed.out;

    Ran tested = Ctl(member, {"test", "webhook"});
    EXPECT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(tested.out, "webhook to ops <" + url + ">: Send success\n");
    EXPECT_TRUE(Has(Field(ReadRecord(web.path(), 1), "body"), "\"state\":\"test\""));
    Ran ran = Ctl(member, {"test", "command", "script"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // A failed send says why, as the receiver dialog does.
    Ran failed = Ctl(member, {"test", "command", "/bin/false"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "command to /bin/false: Send fail: /bin/false ended with status 1\n");
    Ran failedJson = Ctl(member, {"test", "command", "/bin/false", "--json"});
    EXPECT_TRUE(Has(failedJson.out, "\"reason\":\"/bin/false ended with status 1\""))
        << failedJson.out;
    EXPECT_TRUE(Has(ReadText(m_out.file("env.0")), "NOTIFYTYPE=TEST\n"));

    m_sim.Send("mains fail");
    const std::string body = Field(ReadRecord(web.path(), 2, 20000), "body");
    EXPECT_TRUE(Has(body, "\"event\":1058,\"name\":\"AC Fail\"")) << body;
    EXPECT_TRUE(Has(body, "\"input_voltage\":")) << body;
    const std::string envFile = m_out.file("env.1058");
    ASSERT_TRUE(Eventually([&] { return Has(ReadText(envFile), "\n"); }, 20000));
    const std::string env = ReadText(envFile);
    EXPECT_TRUE(Has(env, "NOTIFYTYPE=ONBATT\n")) << env;
    EXPECT_TRUE(Has(env, "UPSNAME=ups@")) << env;
    EXPECT_TRUE(Has(env, "AMPWARDEN_EVENT_NAME=AC Fail\n")) << env;
    if (geteuid() == 0) {
        const std::string uid = env.substr(env.rfind('\n', env.size() - 2) + 1);
        EXPECT_NE(std::atoi(uid.c_str()), 0) << "the command ran as root";
    }
    ASSERT_TRUE(Eventually(
        [&] {
            int found = 0;
            for (const CWarnResultLog::Record& r :
                 CWarnResultLog(m_home.File("Ampwarden.log")).Read()) {
                found += r.status == "Webhook Send success" || r.status == "Command Send success";
            }
            return found >= 2;
        },
        20000));
}

TEST_F(CtlTest, AServiceThatHangsIsSaidNotToAnswerInsteadOfItsLastValues) {
    StartService();
    ASSERT_EQ(Ctl(As::kSelf, {"status"}).status, 0);
    m_service->Signal(SIGSTOP);
    const Ran hung = Ctl(As::kSelf, {"status"});
    EXPECT_EQ(hung.status, 1);
    EXPECT_TRUE(Has(hung.err, "does not answer")) << hung.err;
    EXPECT_TRUE(hung.out.empty()) << hung.out;
    m_service->Signal(SIGCONT);
    const Ran again = Ctl(As::kSelf, {"status"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(Has(again.out, " s ago\n")) << again.out;
}

TEST_F(CtlTest, UpsCommandsAreRootsUnlessTheSettingsAllowInstantCommands) {
    StartService("instcmd=0\n");
    Ran listed = Ctl(As::kSelf, {"command"});
    EXPECT_TRUE(Has(listed.out, "test.battery.start.quick")) << listed.out;
    EXPECT_EQ(Ctl(As::kSelf, {"command", "test.battery.start.fast"}).status, 2);

    if (g_haveGroup) {
        Ran member = Ctl(As::kMember, {"command", "test.battery.start.quick"});
        EXPECT_EQ(member.status, 4);
        EXPECT_TRUE(Has(member.err, "instcmd=1")) << member.err;
    }
    Ran root = Ctl(As::kSelf, {"command", "test.battery.start.quick"});
    EXPECT_EQ(root.status, 0) << root.err;
    EXPECT_TRUE(m_sim.WaitEvent("test started", 10000));
    EXPECT_EQ(Ctl(As::kSelf, {"command", "beeper.toggle"}).status, 0);
    EXPECT_TRUE(m_sim.WaitEvent("beeper o", 10000));

    if (g_haveGroup) {
        OvWriteProfileString("NETWORK", "instcmd", "1", m_home.File("ampwarden.ini").c_str());
        Ran allowed = Ctl(As::kMember, {"command", "test.battery.stop"});
        EXPECT_EQ(allowed.status, 0) << allowed.err;
        EXPECT_TRUE(m_sim.WaitEvent("test cancelled", 10000));
    }
    m_sim.Send("unplug");
    ASSERT_TRUE(m_watcher.WaitFor(kItemDisconnected, 1, 20000));
    Ran unplugged = Ctl(As::kSelf, {"command", "beeper.toggle"});
    EXPECT_EQ(unplugged.status, 1);
    EXPECT_TRUE(Has(Ctl(As::kSelf, {"status"}).out, "comm lost"));
}

TEST_F(CtlTest, FollowPrintsEachEventAsItIsRecorded) {
    StartService();
    const As member = g_haveGroup ? As::kMember : As::kSelf;
    CCtl follow(member, {"events", "--follow", "--json"}, m_out.path());
    // Whether the failure comes in the listing or after it, the return is
    // recorded once the failure has been printed, so it is followed.
    m_sim.Send("mains fail");
    ASSERT_TRUE(Eventually([&] { return Has(follow.Out(), "\"name\":\"AC Fail\""); }, 15000))
        << follow.Out();
    m_sim.Send("mains restore");
    ASSERT_TRUE(Eventually([&] { return Has(follow.Out(), "\"name\":\"AC Normal\""); }, 15000))
        << follow.Out();
    follow.Signal(SIGTERM);
    Ran ended = follow.Wait(10000);
    EXPECT_EQ(ended.status, 0);
    EXPECT_LT(ended.out.find("AC Fail"), ended.out.find("AC Normal")) << "oldest first";
}

TEST_F(CtlTest, AStrangerIsRefusedEveryCommandWithTheConsolesMessage) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    StartService();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"status"},
                                               {"events"},
                                               {"history"},
                                               {"receivers"},
                                               {"receivers", "add", "email", "eve", "e@x.org"},
                                               {"test", "email", "e@x.org"},
                                               {"command", "beeper.toggle"},
                                               {"refuse"},
                                               {"check"}}) {
        Ran ran = Ctl(As::kStranger, args);
        EXPECT_EQ(ran.status, 4) << args[0] << ": " << ran.out << ran.err;
        EXPECT_TRUE(Has(ran.err, "Ampwarden cannot reach the monitoring service")) << ran.err;
        EXPECT_EQ(ran.out, "") << args[0];
    }
    EXPECT_EQ(Ctl(As::kStranger, {"--help"}).status, 0);
}

TEST_F(CtlTest, WithoutTheServiceTheCommandsThatNeedItSaySo) {
    for (const char* command : {"status", "refuse"}) {
        Ran ran = Ctl(As::kSelf, {command});
        EXPECT_EQ(ran.status, 3) << command;
        EXPECT_TRUE(Has(ran.err, "the monitoring service is not running")) << ran.err;
    }
    EXPECT_EQ(Ctl(As::kSelf, {"receivers"}).status, 0) << "the database is read without it";
    // The service's own check, without the service.
    m_home.Settings("[CRISIS]\nisacfaildelaytime=banana\n");
    Ran check = Ctl(As::kSelf, {"check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(Has(check.out, "ampwarden.ini:2: [CRISIS] isacfaildelaytime: ")) << check.out;
}

}  // namespace

int main(int argc, char** argv) {
    ProvideGroup();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
