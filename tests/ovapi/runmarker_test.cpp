// Guards running markers: one holder at a time (across objects and
// processes), Exists without taking the marker, and release on Release,
// destruction and the holder's death by SIGKILL.
#include "ovapi/runmarker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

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

}  // namespace
