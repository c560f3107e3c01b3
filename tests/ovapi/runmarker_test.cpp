// Guards running markers: one holder at a time (across objects and
// processes), Exists without taking the marker, and release on Release,
// destruction and the holder's death by SIGKILL, and no trust in a per-user
// directory of another account.
#include "ovapi/runmarker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/tempdir.h"

namespace {

constexpr const char* kName = "Global\\AwService";

class RunMarkerTest : public ::testing::Test {
protected:
    // A directory that does not exist yet: Create must make it.
    void SetUp() override { setenv("AMPWARDEN_RUNTIME_DIR", dir_.file("run/sub").c_str(), 1); }
    void TearDown() override { unsetenv("AMPWARDEN_RUNTIME_DIR"); }
    TempDir dir_{"ovapi"};
};

TEST_F(RunMarkerTest, PathDropsTheScopeAndKeepsTheNamespace) {
    const char* ns = std::getenv("AMPWARDEN_NAMESPACE");
    EXPECT_EQ(CRunMarker::PathFor(kName),
              dir_.file("run/sub/") + (ns == nullptr ? "" : ns) + "AwService.lock");
}

TEST_F(RunMarkerTest, OneHolderAtATimeWithinAProcess) {
    EXPECT_FALSE(CRunMarker::Exists(kName));
    {
        CRunMarker first;
        ASSERT_EQ(first.Create(kName), 1);
        EXPECT_TRUE(first.IsHeld());
        EXPECT_TRUE(CRunMarker::Exists(kName));
        CRunMarker second;
        EXPECT_EQ(second.Create(kName), 0);
        EXPECT_FALSE(second.IsHeld());
        EXPECT_FALSE(CRunMarker::Exists("Global\\AmpwardenUI"));
        first.Release();
        EXPECT_FALSE(CRunMarker::Exists(kName));
        ASSERT_EQ(second.Create(kName), 1);
        EXPECT_EQ(first.Create(kName), 0);
    }
    // Destruction released it.
    EXPECT_FALSE(CRunMarker::Exists(kName));
}

TEST_F(RunMarkerTest, KilledHolderLeavesNoMarker) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        CRunMarker marker;
        char ok = marker.Create(kName) == 1 ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        for (;;) {
            pause();
        }
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    EXPECT_TRUE(CRunMarker::Exists(kName));
    CRunMarker mine;
    EXPECT_EQ(mine.Create(kName), 0);

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(CRunMarker::Exists(kName));
    EXPECT_EQ(mine.Create(kName), 1);
    close(ready[0]);
    close(ready[1]);
}

// Without AMPWARDEN_RUNTIME_DIR and /run/ampwarden/, markers live in a
// per-user directory. One that another account made (another user can create
// /tmp/ampwarden-<uid>/ first) or may write could hold a marker planted by
// someone else, which would stop this user's program or fake its presence:
// such a directory is neither used nor believed.
TEST_F(RunMarkerTest, PerUserDirectoryOfAnotherAccountIsNotUsed) {
    if (geteuid() != 0 || access("/run/ampwarden/", W_OK) == 0) {
        GTEST_SKIP() << "needs root, and no machine-wide marker directory";
    }
    unsetenv("AMPWARDEN_RUNTIME_DIR");
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedXdg = xdg == nullptr ? "" : xdg;
    setenv("XDG_RUNTIME_DIR", dir_.file("xdg").c_str(), 1);
    ASSERT_EQ(mkdir(dir_.file("xdg").c_str(), 0700), 0);
    const std::string own = dir_.file("xdg/ampwarden");
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    const std::string path = CRunMarker::PathFor(kName);
    ASSERT_EQ(path.rfind(own + "/", 0), 0u) << path;

    int planted = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(planted, 0);
    ASSERT_EQ(flock(planted, LOCK_EX), 0);
    EXPECT_FALSE(CRunMarker::Exists(kName));
    close(planted);
    CRunMarker marker;
    EXPECT_EQ(marker.Create(kName), 0);

    // The same directory, once it is this account's own and closed to others.
    ASSERT_EQ(chown(own.c_str(), geteuid(), getegid()), 0);
    ASSERT_EQ(chmod(own.c_str(), 0755), 0);
    EXPECT_EQ(marker.Create(kName), 1);
    EXPECT_TRUE(CRunMarker::Exists(kName));
    marker.Release();
    if (xdg == nullptr) {
        unsetenv("XDG_RUNTIME_DIR");
    } else {
        setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
    }
}

}  // namespace
