// Guards AwService as a program under its shell: the help words, the check,
// install and remove of its unit in a private root (checked by systemd's
// verifier), its
// status while it runs on the UPS simulator and after it ended, the
// notify protocol as systemd's manager would see it (READY=1 with the UPS it
// watches in STATUS=, WATCHDOG=1 from the main loop, STOPPING=1 at SIGTERM,
// exit 0 within the stop time-out; ready without its database, which
// STATUS= names; never ready nor pinging when it cannot join its channel), a
// second instance ending at once, and where systemd is not running, start
// in the background and stop over the channel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contracts/items.h"
#include "contracts/ovlmsg.h"
#include "e2efixture.h"
#include "gwcomm/upssimfixture.h"
#include "ovapi/runmarker.h"
#include "ovapi/sharedaccess.h"
#include "ovmsgeng/segmentname.h"

namespace {

using e2e::CHome;
using e2e::CProgram;
using e2e::Eventually;

constexpr const char* kMarker = "Global\\AwService";

// Runs AwService with args to its end; its exit status and output.
int RunService(const CHome& home, std::vector<std::string> args, std::string* output,
               const std::vector<std::string>& env = {}) {
    const std::string out = home.File("command.out");
    unlink(out.c_str());
    CProgram program("AwService", std::move(args), env, out);
    int status = program.Wait(60000);
    *output = ReadText(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServiceProgram, HelpWordsPrintTheUsageWithTheFiveLinesAndExit) {
    CHome home;
    for (const char* word : {"help", "?"}) {
        std::string output;
        EXPECT_EQ(RunService(home, {word}, &output), 0);
        EXPECT_EQ(output.rfind("usage: AwService [COMMAND]\n", 0), 0u) << output;
        EXPECT_NE(output.find("Parm Help:\ninstall: Install service\nremove:  remove service\n"
                              "start:   start service\nstop:    stop service\n"
                              "status:  "),
                  std::string::npos)
            << output;
    }
    EXPECT_FALSE(CRunMarker::Exists(kMarker));
}

// "check" and "--check" read the settings file and the database as the
// service would: each problem on a line of its own with the file's line and
// the key, status 1 while one is left, 0 when none is; the file stays as
// written.
TEST(ServiceProgram, CheckSaysEachProblemWithItsLineAndStatus) {
    CHome home;
    const std::string settings = home.File("ampwarden.ini");
    const std::string written =
        "[CRISIS]\nisacfaildelaytime=banana\nislowvolt=0\n[NETWORK]\nmaxclients=0\n"
        "upsname=my ups\n[CONFIG]\nlink=7\n[WARNING]\nscantime=-5\n";
    home.Settings(written);
    for (const char* word : {"check", "--check"}) {
        std::string output;
        EXPECT_EQ(RunService(home, {word}, &output), 1) << output;
        for (const std::string& line :
             {settings + ":2: [CRISIS] isacfaildelaytime: \"banana\" is not a number",
              settings + ":3: [CRISIS] islowvolt: low-battery shutdown is off",
              settings + ":5: [NETWORK] maxclients: \"0\" is out of range (allowed: 1 to 65536)",
              settings + ":6: [NETWORK] upsname: \"my ups\" is not of the form allowed",
              settings + ":8: [CONFIG] link: \"7\" is out of range (allowed: 1 to 3); the "
                         "service uses the default 1",
              settings + ":10: [WARNING] scantime: \"-5\" is out of range"}) {
            EXPECT_NE(("\n" + output).find("\n" + line), std::string::npos) << line << "\n"
                                                                            << output;
        }
        EXPECT_NE(output.find("\n6 problems found\n"), std::string::npos) << output;
    }
    EXPECT_EQ(ReadText(settings), written);

    home.Settings("[CRISIS]\nisacfaildelaytime=3\n");
    std::string output;
    EXPECT_EQ(RunService(home, {"check"}, &output), 0) << output;
    EXPECT_NE(output.find(settings + ": no problems found\n"), std::string::npos) << output;
    EXPECT_FALSE(CRunMarker::Exists(kMarker)) << "the check started a service";
}

// "status" reads the running service's latest values from its channel: the
// link and the UPS's state as they change; once the service ended it says
// so with status 3 and starts nothing.
TEST(ServiceProgram, StatusShowsTheLinkAndTheUpsStateWhileItRuns) {
    CHome home;
    upssim::Simulator sim;
    ASSERT_FALSE(sim.Path().empty()) << "upssim did not start";
    upssim::Peer peer;
    ASSERT_TRUE(peer.Join("Global\\Ampwarden"));
    home.Settings("[PORTS]\nCOM5=" + sim.Path() + "\n[CONFIG]\nlink=3\ncomm=5\n");
    CProgram service("AwService", {}, {}, home.File("service.out"));
    ASSERT_TRUE(peer.WaitFor(kItemDisconnected, 0, 20000)) << ReadText(home.File("service.out"));

    std::string output;
    EXPECT_EQ(RunService(home, {"status"}, &output), 0) << output;
    EXPECT_EQ(output.rfind("AwService is running\n", 0), 0u) << output;
    EXPECT_NE(output.find("  link:      Local:COM5\n"), std::string::npos) << output;
    EXPECT_NE(output.find("  UPS:       on line [OL]\n"), std::string::npos) << output;
    EXPECT_NE(output.find("  readings:  input "), std::string::npos) << output;

    const std::size_t mark = peer.Mark();
    sim.Send("mains fail");
    ASSERT_TRUE(peer.WaitFor(kItemMainsFailed, 1, 15000, mark));
    EXPECT_EQ(RunService(home, {"status"}, &output), 0) << output;
    EXPECT_NE(output.find("  UPS:       on battery [OB]\n"), std::string::npos) << output;

    service.Signal(SIGTERM);
    ASSERT_NE(service.Wait(30000), -1) << "still running after SIGTERM";
    EXPECT_EQ(RunService(home, {"status"}, &output), 3);
    EXPECT_EQ(output, "AwService is not running\n");
    EXPECT_FALSE(CRunMarker::Exists(kMarker)) << "status started no service";
}

TEST(ServiceProgram, InstallAndRemoveItsUnitUnderARedirectedRoot) {
    CHome home;
    const std::string root = home.File("root");
    const std::string env = "AMPWARDEN_SYSTEMD_ROOT=" + root;
    std::string output;
    ASSERT_EQ(RunService(home, {"install"}, &output, {env}), 0) << output;
    const std::string unit = root + "/etc/systemd/system/AwService.service";
    const std::string text = ReadText(unit);
    EXPECT_NE(text.find("ExecStart=\"" + CHome::Bin() + "AwService\"  -service\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(std::system(("systemd-analyze verify '" + unit + "' >/dev/null 2>&1").c_str()), 0);
    // Enabled: the link points at the unit as the machine will see it.
    EXPECT_TRUE(std::filesystem::is_symlink(
        root + "/etc/systemd/system/multi-user.target.wants/AwService.service"));
    ASSERT_EQ(RunService(home, {"remove"}, &output, {env}), 0) << output;
    EXPECT_FALSE(FileExists(unit));
}

// The end of systemd's notify socket: the datagrams the service sends.
class CNotifySocket {
public:
    explicit CNotifySocket(const std::string& path) : m_path(path) {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        timeval wait{0, 100000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~CNotifySocket() {
        close(m_fd);
        unlink(m_path.c_str());
    }
    // Waits for a datagram holding text; every datagram is kept.
    bool WaitFor(const std::string& text, int timeoutMs) {
        return WaitForDatagram(
            [&](const std::string& s) { return s.find(text) != std::string::npos; }, timeoutMs);
    }
    // The STATUS= line of the latest datagram that had one.
    std::string LastStatus() {
        WaitFor("", 0);
        for (auto it = m_seen.rbegin(); it != m_seen.rend(); ++it) {
            const std::size_t at = it->find("STATUS=");
            if (at != std::string::npos) {
                return it->substr(at + 7, it->find('\n', at) - at - 7);
            }
        }
        return {};
    }
    template <typename Match>
    bool WaitForDatagram(Match match, int timeoutMs) {
        return Eventually(
            [&] {
                char buffer[4096];
                ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    m_seen.emplace_back(buffer, static_cast<std::size_t>(n));
                }
                for (const std::string& s : m_seen) {
                    if (match(s)) {
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }
    std::vector<std::string> m_seen;

private:
    std::string m_path;
    int m_fd = -1;
};

TEST(ServiceProgram, AsAServiceItTalksToTheManagerAndEndsOnSigterm) {
    CHome home;
    // A UPS that never answers is one the service watches: its crisis, not
    // a failure to start.
    home.Settings("[CONFIG]\nlink=3\ncomm=9\n[PORTS]\nCOM9=/dev/null\n");
    CNotifySocket notify(home.File("notify"));
    CProgram service("AwService", {"-service"},
                     {"NOTIFY_SOCKET=" + home.File("notify"), "WATCHDOG_USEC=2000000"},
                     home.File("service.out"));
    ASSERT_TRUE(notify.WaitFor("READY=1", 20000)) << ReadText(home.File("service.out"));
    EXPECT_TRUE(notify.WaitForDatagram(
        [](const std::string& d) {
            const std::string status = "STATUS=monitoring the UPS on COM9";
            const std::size_t at = d.find(status);
            return at != std::string::npos &&
                   (at + status.size() == d.size() || d[at + status.size()] == '\n');
        },
        20000))
        << "once the database is there: " << notify.LastStatus();
    EXPECT_TRUE(CRunMarker::Exists(kMarker));
    EXPECT_TRUE(notify.WaitFor("WATCHDOG=1", 5000)) << "sent from the main loop";

    // A second instance ends at once; the first keeps its marker.
    std::string output;
    EXPECT_EQ(RunService(home, {}, &output), 0);
    EXPECT_EQ(service.Wait(0), -1);
    EXPECT_TRUE(CRunMarker::Exists(kMarker));

    service.Signal(SIGTERM);
    EXPECT_TRUE(notify.WaitFor("STOPPING=1", 10000));
    const int status = service.Wait(30000);
    ASSERT_NE(status, -1) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(CRunMarker::Exists(kMarker));
}

TEST(ServiceProgram, WithoutItsDatabaseItIsReadyAndSaysSo) {
    CHome home;
    std::filesystem::remove(home.File("gridwarden.mdb"));
    home.Settings("[CONFIG]\nlink=3\ncomm=9\n[PORTS]\nCOM9=/dev/null\n");
    CNotifySocket notify(home.File("notify"));
    CProgram service("AwService", {"-service"},
                     {"NOTIFY_SOCKET=" + home.File("notify"), "WATCHDOG_USEC=2000000"},
                     home.File("service.out"));
    ASSERT_TRUE(notify.WaitFor("READY=1", 20000)) << ReadText(home.File("service.out"));
    EXPECT_TRUE(notify.WaitFor(
        "STATUS=monitoring the UPS on COM9; no database: events are not recorded", 20000))
        << notify.LastStatus();
    EXPECT_TRUE(notify.WaitFor("WATCHDOG=1", 5000));
    service.Signal(SIGTERM);
    EXPECT_NE(service.Wait(30000), -1);
}

TEST(ServiceProgram, WhenItCannotJoinItsChannelItIsNeverReadyAndSendsNoPings) {
    CHome home;
    // A channel of another version that a member still uses (it holds
    // byte 1): the service cannot join it.
    const std::string name = OvLMsgSegmentName("Global\\Ampwarden");
    int fd = shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    ASSERT_EQ(write(fd, "not a channel", 13), 13);
    ASSERT_TRUE(LockFileByte(fd, 1, F_RDLCK, false));
    CNotifySocket notify(home.File("notify"));
    CProgram service("AwService", {"-service"},
                     {"NOTIFY_SOCKET=" + home.File("notify"), "WATCHDOG_USEC=1000000"},
                     home.File("service.out"));
    EXPECT_TRUE(notify.WaitFor("STATUS=cannot join the channel", 20000))
        << ReadText(home.File("service.out"));
    // Three watchdog periods: a ping would have come by now.
    EXPECT_FALSE(notify.WaitFor("WATCHDOG=1", 1500));
    EXPECT_FALSE(notify.WaitFor("READY=1", 0));
    const std::string output = ReadText(home.File("service.out"));
    EXPECT_NE(output.find("the service is not ready"), std::string::npos) << output;
    service.Signal(SIGTERM);
    EXPECT_NE(service.Wait(30000), -1);
    close(fd);
    shm_unlink(name.c_str());
}

TEST(ServiceProgram, WithoutSystemdStartRunsItInTheBackgroundAndStopEndsIt) {
    if (access("/run/systemd/system", F_OK) == 0) {
        GTEST_SKIP() << "systemd runs here: start and stop would go to the machine's manager";
    }
    CHome home;
    std::string output;
    ASSERT_EQ(RunService(home, {"start"}, &output), 0) << output;
    EXPECT_NE(output.find("Start Service Successed\n"), std::string::npos) << output;
    const bool started = Eventually([] { return CRunMarker::Exists(kMarker); }, 20000);
    EXPECT_TRUE(started);
    if (started) {
        EXPECT_EQ(RunService(home, {"stop"}, &output), 0) << output;
        EXPECT_NE(output.find("Stopping AwService."), std::string::npos) << output;
        EXPECT_NE(output.find("\nAwService stopped.\n"), std::string::npos) << output;
        EXPECT_EQ(RunService(home, {"stop"}, &output), 3) << output;
        EXPECT_EQ(output, "AwService is not running.\n");
    }
    if (CRunMarker::Exists(kMarker)) {
        // Never leave the background service behind.
        COvLMsg member;
        member.InitEngine("Global\\Ampwarden", CUIntArray(), nullptr, 0, 1024, 128);
        COvfDataGroup quit;
        quit.Add(1, kItemCmdQuit);
        member.SendMsg(quit, 0);
        Eventually([] { return !CRunMarker::Exists(kMarker); }, 20000);
    }
    EXPECT_FALSE(CRunMarker::Exists(kMarker));
}

}  // namespace
