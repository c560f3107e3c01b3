// Guards running markers: one holder at a time (across objects and
// processes), Exists without taking the marker, and release on Release,
// destruction and the holder's death by SIGKILL, no trust in a per-user
// directory of another account, and a marker that another local user can
// neither take, fake, hide nor block with objects planted under its names.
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

#include "support/stranger.h"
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

// Locks as `flock -x` and `flock -s` take them on what the stranger can open
// of a held marker: the lock file is closed to him, and no lock on the pid
// file keeps the owner from taking the marker again or fakes a holder.
TEST_F(RunMarkerTest, AStrangersLocksNeitherTakeNorFakeTheMarker) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    CRunMarker service;
    ASSERT_EQ(service.Create(kName), 1);
    const std::string lock = CRunMarker::PathFor(kName);
    const std::string pid = lock.substr(0, lock.size() - 5) + ".pid";
    ASSERT_EQ(ReadText(pid), std::to_string(getpid()) + "\n");

    Stranger stranger([&]() -> std::string {
        if (!CRunMarker::Exists(kName)) {
            return "cannot see the holder";
        }
        if (open(lock.c_str(), O_RDONLY) >= 0) {
            return "opened the lock file";
        }
        int fd = open(pid.c_str(), O_RDONLY);
        if (fd < 0) {
            return "cannot read the pid file";
        }
        struct flock shared {};
        shared.l_type = F_RDLCK;
        shared.l_len = 1;
        fcntl(fd, F_OFD_SETLK, &shared);  // refused while the holder runs
        flock(fd, LOCK_EX | LOCK_NB);
        return "";
    });
    ASSERT_EQ(stranger.said(), "");
    service.Release();
    EXPECT_FALSE(CRunMarker::Exists(kName));

    Stranger holder([&]() -> std::string {
        int fd = open(pid.c_str(), O_RDONLY);
        if (fd < 0) {
            return "";  // nothing to hold: released and removed
        }
        struct flock shared {};
        shared.l_type = F_RDLCK;
        shared.l_len = 1;
        fcntl(fd, F_OFD_SETLK, &shared);
        flock(fd, LOCK_EX);
        return "";
    });
    EXPECT_FALSE(CRunMarker::Exists(kName));
    CRunMarker again;
    EXPECT_EQ(again.Create(kName), 1);
    EXPECT_TRUE(CRunMarker::Exists(kName));
}

enum class Plant { kLink, kDirectory, kFifo, kHeldFile, kLockedPidFile };

struct PlantCase {
    const char* name;
    Plant what;
    const char* extension;  // which of the marker's files is planted
};

class PlantedMarkerTest : public RunMarkerTest, public ::testing::WithParamInterface<PlantCase> {};

// In a directory that every account may write (sticky, as /tmp), a stranger
// plants an object under one of the marker's names before the owner starts:
// the owner removes it and takes the marker, which then counts.
TEST_P(PlantedMarkerTest, IsRemovedAndTheMarkerTaken) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    const PlantCase& c = GetParam();
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    const std::string lock = CRunMarker::PathFor(kName);
    const std::string base = lock.substr(0, lock.size() - 5);
    const std::string dir = lock.substr(0, lock.rfind('/'));
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    const std::string target = base + c.extension;

    Stranger stranger([&]() -> std::string {
        switch (c.what) {
            case Plant::kLink:
                return symlink("/etc/passwd", target.c_str()) == 0 ? "" : "symlink";
            case Plant::kDirectory:
                if (mkdir(target.c_str(), 0777) != 0) {
                    return "mkdir";
                }
                WriteText(target + "/inside", "x");
                return mkdir((target + "/deeper").c_str(), 0777) == 0 ? "" : "mkdir deeper";
            case Plant::kFifo:
                return mkfifo(target.c_str(), 0666) == 0 ? "" : "mkfifo";
            case Plant::kHeldFile:
            case Plant::kLockedPidFile: {
                int fd = open(target.c_str(), O_RDWR | O_CREAT, 0666);
                if (fd < 0) {
                    return "create";
                }
                fchmod(fd, 0666);
                (void)!write(fd, "1\n", 2);
                struct flock write {};
                write.l_type = F_WRLCK;
                write.l_len = 1;
                return flock(fd, LOCK_EX) == 0 && fcntl(fd, F_OFD_SETLK, &write) == 0 ? "" : "lock";
            }
        }
        return "?";
    });
    ASSERT_EQ(stranger.said(), "");
    // A stranger's own pid file, locked as a holder's is, fakes nothing.
    EXPECT_FALSE(CRunMarker::Exists(kName));

    CRunMarker service;
    ASSERT_EQ(service.Create(kName), 1);
    EXPECT_TRUE(CRunMarker::Exists(kName));
    struct stat st {};
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 0777, std::string(c.extension) == ".lock" ? 0600u : 0644u);
    EXPECT_NE(ReadText("/etc/passwd"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Objects, PlantedMarkerTest,
    ::testing::Values(PlantCase{"LinkAsLockFile", Plant::kLink, ".lock"},
                      PlantCase{"DirectoryAsLockFile", Plant::kDirectory, ".lock"},
                      PlantCase{"FifoAsLockFile", Plant::kFifo, ".lock"},
                      PlantCase{"HeldFileAsLockFile", Plant::kHeldFile, ".lock"},
                      PlantCase{"LinkAsPidFile", Plant::kLink, ".pid"},
                      PlantCase{"DirectoryAsPidFile", Plant::kDirectory, ".pid"},
                      PlantCase{"LockedFileAsPidFile", Plant::kLockedPidFile, ".pid"}),
    [](const ::testing::TestParamInfo<PlantCase>& info) { return info.param.name; });

// The world-readable marker of an earlier version stays behind in
// /run/ampwarden/ over an upgrade, and a stranger may hold a lock on it.
TEST_F(RunMarkerTest, AnOldWorldReadableLockFileIsReplaced) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    const std::string lock = CRunMarker::PathFor(kName);
    ASSERT_EQ(system(("mkdir -p " + lock.substr(0, lock.rfind('/'))).c_str()), 0);
    int old = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(old, 0);
    ASSERT_EQ(fchmod(old, 0644), 0);
    close(old);
    Stranger stranger([&]() -> std::string {
        int fd = open(lock.c_str(), O_RDONLY);
        return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? "" : "could not lock it";
    });
    ASSERT_EQ(stranger.said(), "");
    CRunMarker service;
    EXPECT_EQ(service.Create(kName), 1);
    struct stat st {};
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
