// Guards the shutdown sequence's closer step end to end: the real sequence
// starts the real closent from the program directory with the session's
// display, and a real editor's unsaved document is found saved afterwards.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "awservice/shutdownsequence.h"
#include "closerfixture.h"
#include "contracts/items.h"
#include "contracts/ovlmsg.h"
#include "ovclose/x11keyboard.h"
#include "ovpower/refusepowerbackend.h"

namespace {

using closertest::DesktopTest;
using closertest::Eventually;

class CMember : public COvLMsg {
public:
    ~CMember() override { LeaveEngine(); }
};

// The closer saves into the session user's folder under /var/tmp, which every
// run of this test as one user shares: two runs at once (two build trees, two
// checkouts) named their documents after the same second, and one run's
// tidying removed the other's document and folder. As root, this thread and
// the programs it starts (the editor, the closer) see a /var/tmp of the
// test's own instead; other threads keep the machine's.
bool PrivateVarTmp(const std::string& dir) {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(dir.c_str(), "/var/tmp", nullptr, MS_BIND, nullptr) == 0;
}

TEST_F(DesktopTest, ShutdownSequenceHasTheEditorsDocumentSaved) {
    ProgramHome home("closerstep");
    ASSERT_EQ(symlink(CLOSENT_PATH, home.file("closent").c_str()), 0);
    TempDir varTmp("closerstep-vartmp");
    ASSERT_TRUE(varTmp.ok());
    ASSERT_EQ(chmod(varTmp.path().c_str(), 01777), 0);
    if (geteuid() == 0) {
        ASSERT_TRUE(PrivateVarTmp(varTmp.path())) << strerror(errno);
    }
    m_x.Start({"dbus-run-session", "--", "mousepad"},
              {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"});
    XWindowId editor = 0;
    ASSERT_TRUE(Eventually([&] {
        for (XWindowId w : m_view.ApplicationWindows()) {
            if (m_view.Title(w).find("Mousepad") != std::string::npos) {
                editor = w;
            }
        }
        return editor != 0;
    }));
    ASSERT_TRUE(Eventually([&] {
        m_view.Activate(editor);
        return m_view.HasFocus(editor);
    }));
    CX11Keyboard(m_view.Display()).Type("Budget draft, not saved yet");
    ASSERT_TRUE(Eventually([&] { return m_view.Title(editor).find('*') == 0; }));

    // The service's side: Issavefile on the channel, the session of this
    // display's user.
    CMember member;
    std::string channel = "Test\\closerstep." + std::to_string(getpid());
    ASSERT_EQ(member.InitEngine(channel.c_str(), CUIntArray(), nullptr, 0, 1024, 128), 1);
    COvfDataGroup settings;
    settings.Add(1, kItemIsSaveFile);
    ASSERT_EQ(member.SendMsg(settings, 0), 1);
    CShutdownSequence sequence(member, [] { return 0; });
    passwd* self = getpwuid(geteuid());
    ASSERT_NE(self, nullptr);
    SessionUser user;
    user.uid = self->pw_uid;
    user.gid = self->pw_gid;
    user.name = self->pw_name;
    user.home = m_x.home().path();
    user.shell = "/bin/sh";
    user.display = m_x.display();
    user.sessionType = "x11";
    sequence.Launcher().SetSessionFinder([&] { return user; });
    sequence.SetPump({});
    sequence.SetPowerBackend(std::make_unique<CRefusePowerBackend>("a test powers nothing off"));
    CShutdownSequence::Timing timing;
    timing.pauseMs = 0;
    timing.retryPauseMs = 0;
    sequence.SetTiming(timing);

    auto start = std::chrono::steady_clock::now();
    sequence.Run();
    const long long stepMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
    // A machine slow enough to outlast the sequence's bound still finishes.
    const std::string report = home.file("CLOSEAPP.ini");
    ASSERT_TRUE(Eventually([&] { return ReadCloseReport(report).finished; }, 60000));
    std::fprintf(stderr, "the sequence with the closer step took %lld ms\n", stepMs);
    EXPECT_TRUE(Eventually([&] { return WindowCount() == 0; }));
    Shot("closerstep-after");

    CloseReportContents contents = ReadCloseReport(report);
    ASSERT_EQ(contents.applications.size(), 1u);
    ASSERT_EQ(contents.applications[0].documents.size(), 1u);
    const std::string document = contents.applications[0].documents[0];
    EXPECT_EQ(ReadText(document).rfind("Budget draft, not saved yet", 0), 0u) << document;
    // The closer ran with the session's environment: the document is in
    // that user's folder, which is nobody else's.
    std::string folder = document.substr(0, document.rfind('/'));
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.uid);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // It is outside this test's directories (the user's own folder), so it
    // is tidied here.
    unlink(document.c_str());
    rmdir(folder.c_str());
}

}  // namespace
