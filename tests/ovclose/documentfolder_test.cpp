// Guards the folder the documents are saved into against another local
// user: what that user plants under the folder's name (a directory of
// theirs, a link, a file) is refused, the folder is the owner's alone, and
// no document name is handed out twice.
#include "ovclose/documentfolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "support/tempdir.h"

namespace {

constexpr uid_t kNobody = 65534;

// Runs what in a child that has dropped to uid/gid 65534; its exit status.
int AsNobody(const std::function<int()>& what) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0) {
            _exit(99);
        }
        _exit(what());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

class DocumentFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_base.ok());
        // Like /var/tmp: anyone may make entries, only their owner remove them.
        ASSERT_EQ(chmod(m_base.path().c_str(), 01777), 0);
    }
    std::string Usual() const {
        return m_base.path() + "ampwarden-documents-" + std::to_string(geteuid());
    }
    CDocumentFolder Folder() const { return CDocumentFolder(m_base.path(), geteuid(), getegid()); }
    void ExpectOwnPrivateFolder(const CDocumentFolder& folder) {
        ASSERT_FALSE(folder.Path().empty());
        struct stat st = Stat(folder.Path().substr(0, folder.Path().size() - 1));
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    TempDir m_base{"docfolder"};
};

TEST_F(DocumentFolderTest, MakesThePrivateFolder) {
    CDocumentFolder folder = Folder();
    ASSERT_EQ(folder.Prepare(), 1);
    EXPECT_EQ(folder.Path(), Usual() + "/");
    ExpectOwnPrivateFolder(folder);
    // A second run finds and keeps it.
    CDocumentFolder again = Folder();
    ASSERT_EQ(again.Prepare(), 1);
    EXPECT_EQ(again.Path(), folder.Path());
}

TEST_F(DocumentFolderTest, ClosesTheOwnersLooseFolder) {
    ASSERT_EQ(mkdir(Usual().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Usual().c_str(), 0775), 0);
    CDocumentFolder folder = Folder();
    ASSERT_EQ(folder.Prepare(), 1);
    EXPECT_EQ(folder.Path(), Usual() + "/");
    ExpectOwnPrivateFolder(folder);
}

// What another user plants under the folder's name is refused: the
// documents go to a fresh folder of the owner's, and the planted thing
// (and where it points) gets nothing.
TEST_F(DocumentFolderTest, RefusesWhatAnotherUserPlanted) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    const std::string usual = Usual();
    const std::string bait = m_base.path() + "bait";
    struct Plant {
        const char* what;
        std::function<int()> make;
    };
    const Plant plants[] = {
        {"a directory of theirs", [&] { return mkdir(usual.c_str(), 0777) == 0 ? 0 : 1; }},
        {"a link to their directory",
         [&] {
             return mkdir(bait.c_str(), 0777) == 0 && symlink(bait.c_str(), usual.c_str()) == 0 ? 0
                                                                                                : 1;
         }},
        {"a file", [&] { return creat(usual.c_str(), 0666) >= 0 ? 0 : 1; }},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        ASSERT_EQ(AsNobody(plant.make), 0);
        CDocumentFolder folder = Folder();
        ASSERT_EQ(folder.Prepare(), 1);
        EXPECT_NE(folder.Path(), usual + "/");
        EXPECT_EQ(folder.Path().rfind(usual + "-", 0), 0u) << folder.Path();
        ExpectOwnPrivateFolder(folder);
        EXPECT_EQ(Stat(usual).st_uid, kNobody);
        std::filesystem::remove_all(usual);
        std::filesystem::remove_all(bait);
        std::filesystem::remove_all(folder.Path());
    }
}

// The service runs the closer as root for the session's user: the folder is
// that user's, and another user can neither list it nor read a document.
TEST_F(DocumentFolderTest, IsTheSessionUsersAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    passwd* nobody = getpwuid(kNobody);
    ASSERT_NE(nobody, nullptr);
    setenv("USER", nobody->pw_name, 1);
    CDocumentFolder forUser = CDocumentFolder::ForSessionUser();
    EXPECT_EQ(forUser.Owner(), kNobody);
    setenv("USER", "no-such-user-here", 1);
    unsetenv("LOGNAME");
    EXPECT_EQ(CDocumentFolder::ForSessionUser().Owner(), 0u);

    CDocumentFolder theirs(m_base.path(), kNobody, kNobody);
    ASSERT_EQ(theirs.Prepare(), 1);
    struct stat st = Stat(theirs.Path());
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    CDocumentFolder mine = Folder();
    ASSERT_EQ(mine.Prepare(), 1);
    const std::string document = mine.Path() + "20240101120000.tmp";
    WriteText(document, "private minutes");
    ASSERT_EQ(chmod(document.c_str(), 0644), 0);  // even a careless file mode
    EXPECT_EQ(AsNobody([&] { return access(mine.Path().c_str(), R_OK | X_OK) == 0 ? 0 : 1; }), 1);
    EXPECT_EQ(AsNobody([&] { return open(document.c_str(), O_RDONLY) >= 0 ? 0 : 1; }), 1);
}

// Names follow the local time of the save; one that is taken, on the disk
// or by an earlier document of the run, gets the next number.
TEST_F(DocumentFolderTest, NamesNeverRepeat) {
    setenv("TZ", "UTC", 1);
    tzset();
    CDocumentFolder folder = Folder();
    EXPECT_EQ(folder.NextDocumentPath(0), "");  // no folder yet
    ASSERT_EQ(folder.Prepare(), 1);
    const std::time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
    const std::string dir = folder.Path();
    EXPECT_EQ(folder.NextDocumentPath(t), dir + "20231114221320.tmp");
    EXPECT_EQ(folder.NextDocumentPath(t), dir + "20231114221320_2.tmp");
    WriteText(dir + "20231114221320_3.tmp", "from an earlier run");
    EXPECT_EQ(folder.NextDocumentPath(t), dir + "20231114221320_4.tmp");
    EXPECT_EQ(folder.NextDocumentPath(t + 1), dir + "20231114221321.tmp");
}

}  // namespace
