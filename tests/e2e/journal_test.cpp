// Guards the journal an admin reads, from the real service on the
// simulator: sd_journal_send's entries, read from a journal socket of the
// test's own (a mount namespace whose /run/systemd is the test's; root
// only), show the UPS found on its port, a mains failure begun with its
// readings and its countdown at warning priority, a failed e-mail with its
// receiver and reason at warning priority, and every step of the shutdown
// of a low battery; at the default level no internal line of the design's
// reaches the journal, and nothing is written twice on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "contracts/items.h"
#include "e2efixture.h"
#include "ovwarn/peers.h"
#include "support/fakejournal.h"

namespace {

using e2e::CHome;
using e2e::CProgram;

constexpr int kCom = 9;
bool g_privateRun = false;

std::string Field(const JournalEntry& e, const std::string& key) {
    const auto it = e.find(key);
    return it == e.end() ? "<none>" : it->second;
}

TEST(ServiceJournal, TheStoryOfAFailureAWarningAndAShutdownAtItsPriorities) {
    if (!g_privateRun) {
        GTEST_SKIP() << "needs root for a journal socket of its own";
    }
    CHome home;
    upssim::Simulator sim;
    ASSERT_FALSE(sim.Path().empty());
    FakeJournal journal;
    ASSERT_TRUE(journal.ok());
    upssim::Peer watcher;
    ASSERT_TRUE(watcher.Join("Global\\Ampwarden"));
    home.Settings("[PORTS]\nCOM" + std::to_string(kCom) + "=" + sim.Path() +
                  "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) +
                  "\n[CRISIS]\nisacfaildelay=1\nisacfaildelaytime=5\nislowvolt=1\n"
                  "islowvolttime=0\n[POWER]\niscloseups=1\niscloseupstime=120\n"
                  "[WARNING]\niswindow=0\nissound=0\nscantime=1\nisemail=1\nisattestation=0\n"
                  "smtpaddr=127.0.0.1:" +
                  std::to_string(DownPort()) + "\nsendemaill=ups@example.org\n");
    const std::string out = home.File("service.out");
    const std::string stream = FakeJournal::StreamFor(out);
    CProgram service("AwService", {}, {"JOURNAL_STREAM=" + stream}, out);

    const JournalEntry found =
        journal.WaitForMessage("UPS found on COM9 (" + sim.Path() + ")", 20000);
    ASSERT_FALSE(found.empty()) << ReadText(out);
    EXPECT_EQ(Field(found, "PRIORITY"), "5");
    EXPECT_EQ(Field(found, "AW_MODULE"), "GwComm.dll");

    CProgram add("ampwardenctl", {"receivers", "add", "email", "alice", "alice@example.org"}, {},
                 home.File("ctl.out"));
    ASSERT_EQ(add.Wait(30000), 0) << ReadText(home.File("ctl.out"));

    sim.Send("mains fail");
    const JournalEntry began = journal.WaitForMessage("event began: AC Fail on COM9", 15000);
    EXPECT_EQ(Field(began, "PRIORITY"), "4");
    EXPECT_EQ(Field(began, "AW_EVENT"), "1058");
    EXPECT_NE(Field(began, "MESSAGE").find("; battery "), std::string::npos)
        << Field(began, "MESSAGE");
    const JournalEntry countdown = journal.WaitForMessage("countdown started for AC Fail", 15000);
    EXPECT_EQ(Field(countdown, "PRIORITY"), "4");
    EXPECT_EQ(Field(countdown, "AW_EVENT"), "1058");
    EXPECT_NE(Field(countdown, "MESSAGE").find("this computer shuts down in 300 s, at "),
              std::string::npos);
    const JournalEntry mail =
        journal.WaitForMessage("e-mail warning to alice@example.org failed: ", 30000);
    EXPECT_EQ(Field(mail, "PRIORITY"), "4") << Field(mail, "MESSAGE");
    EXPECT_NE(Field(mail, "MESSAGE").find("127.0.0.1"), std::string::npos)
        << "the reason names the server";
    EXPECT_EQ(Field(mail, "AW_EVENT"), "1058") << "journalctl AW_EVENT=1058 lists it";
    // The sound and the pop-up are switched off here: their rows are not
    // sent, which is no failure for -p warning to list.
    const JournalEntry off = journal.WaitForMessage(
        "sound warning to the loudspeaker not sent: the channel is switched off: ", 15000);
    EXPECT_EQ(Field(off, "PRIORITY"), "6") << Field(off, "MESSAGE");
    EXPECT_EQ(Field(off, "AW_EVENT"), "1058");

    ASSERT_TRUE(watcher.WaitFor(kItemDisconnected, 0, 5000));
    sim.Send("battery low");
    for (const char* step :
         {"countdown for Battery Voltage Low ran out",
          "shutdown: told the UPS to turn off in 120 s", "shutdown: power-off requested (try 1)"}) {
        const JournalEntry e = journal.WaitForMessage(step, 30000);
        EXPECT_FALSE(e.empty()) << step << "\n" << ReadText(out);
    }
    EXPECT_TRUE(FileExists(home.PowerFile()));

    service.Signal(SIGTERM);
    EXPECT_NE(service.Wait(30000), -1);
    for (const JournalEntry& e : journal.Entries()) {
        EXPECT_NE(Field(e, "PRIORITY"), "7")
            << "an internal line at the default level: " << Field(e, "MESSAGE");
        EXPECT_EQ(Field(e, "MESSAGE").find("*****"), std::string::npos);
    }
    EXPECT_EQ(ReadText(out), "") << "everything went to the journal";
}

}  // namespace

int main(int argc, char** argv) {
    g_privateRun = FakeJournal::EnterPrivateRun();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
