// Guards systemctl reload's command as an admin meets it: with the service
// running on the simulator, a settings file edited by hand (the e-mail
// channel switched on) and a receiver's row typed into the database are
// taken up by "AwService reload" without a restart, so that the next mains
// failure is mailed to the loopback SMTP server; a file with a value the
// service does not take is refused first and changes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "contracts/items.h"
#include "e2efixture.h"
#include "ovapi/profile.h"
#include "ovdb/ovdb.h"
#include "ovwarn/peers.h"

namespace {

using e2e::CHome;
using e2e::CProgram;
using e2e::Eventually;

constexpr int kCom = 9;

int RunReload(const CHome& home, std::string* output) {
    const std::string out = home.File("reload.out");
    unlink(out.c_str());
    CProgram reload("AwService", {"reload"}, {}, out);
    const int status = reload.Wait(30000);
    *output = ReadText(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServiceReload, AHandEditedFileAndReceiverAreTakenUpWithoutARestart) {
    CHome home;
    upssim::Simulator sim;
    ASSERT_FALSE(sim.Path().empty());
    TempDir mail("reloadmail");
    PythonPeer smtp("smtp_server.py", {mail.path()});
    ASSERT_GT(smtp.port(), 0);
    upssim::Peer watcher;
    ASSERT_TRUE(watcher.Join("Global\\Ampwarden"));
    home.Settings("[PORTS]\nCOM" + std::to_string(kCom) + "=" + sim.Path() +
                  "\n[CONFIG]\nlink=3\ncomm=" + std::to_string(kCom) +
                  "\n[CRISIS]\nisacfaildelay=0\n[WARNING]\niswindow=0\nissound=0\nscantime=1\n"
                  "isemail=0\nisattestation=0\nsmtpaddr=127.0.0.1:" +
                  std::to_string(smtp.port()) + "\nsendemaill=ups@example.org\n");
    CProgram service("AwService", {}, {}, home.File("service.out"));
    ASSERT_TRUE(watcher.WaitFor(kItemDisconnected, 0, 20000)) << ReadText(home.File("service.out"));

    // By hand: a receiver's row, the channel switched on.
    COvDB db;
    ASSERT_NE(
        db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.File("gridwarden.mdb"))
                       .c_str()),
        0);
    ASSERT_NE(db.ExecuteSQL("INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, "
                            "wd_memo, wd_userid, wd_active) VALUES (1058, 3, 'alice', "
                            "'alice@example.org', 'AC Fail', 'The mains failed.', 1, 1)"),
              0);
    const std::string ini = home.File("ampwarden.ini");
    OvWriteProfileString("WARNING", "isemail", "1", ini.c_str());
    OvWriteProfileString("CRISIS", "isacfaildelaytime", "banana", ini.c_str());

    std::string output;
    EXPECT_EQ(RunReload(home, &output), 1) << output;
    EXPECT_NE(output.find("[CRISIS] isacfaildelaytime"), std::string::npos) << output;
    EXPECT_NE(output.find("reload refused"), std::string::npos) << output;
    EXPECT_EQ(ReadText(home.File("service.out")).find("reload: settings read again"),
              std::string::npos)
        << "the refused file was not read";

    OvWriteProfileString("CRISIS", "isacfaildelaytime", "2", ini.c_str());
    const std::size_t mark = watcher.Mark();
    ASSERT_EQ(RunReload(home, &output), 0) << output;
    ASSERT_TRUE(watcher.WaitFor(kItemIsEmail, 1, 10000, mark)) << "the file's value is published";
    EXPECT_TRUE(Eventually(
        [&] {
            return ReadText(home.File("service.out")).find("reload: settings read again") !=
                   std::string::npos;
        },
        10000));

    sim.Send("mains fail");
    const auto message = ReadRecord(mail.path(), 1, 20000);
    EXPECT_EQ(Field(message, "rcpt_tos"), "alice@example.org")
        << ReadText(home.File("service.out"));
    EXPECT_EQ(service.Wait(0), -1) << "the service ran on throughout";
    service.Signal(SIGTERM);
    EXPECT_NE(service.Wait(30000), -1);
}

TEST(ServiceReload, WithoutTheServiceThereIsNothingToReload) {
    CHome home;
    home.Settings("[WARNING]\nisemail=0\n");
    std::string output;
    EXPECT_EQ(RunReload(home, &output), 3) << output;
    EXPECT_NE(output.find("not running"), std::string::npos) << output;
}

}  // namespace
