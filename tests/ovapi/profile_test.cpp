// Guards profile files: case-insensitive lookup, a leading byte-order mark,
// value cuts on UTF-8
// boundaries, integer parsing, writes that keep every other line, file
// creation with its access mode, the group kept by writers other than root,
// no write through an object a member of the group put under the name,
// atomic replacement under concurrent writers and after a crashed one, and
// a bounded wait behind a writer stopped while it holds the lock.
#include "ovapi/profile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "support/capturedstderr.h"
#include "support/stranger.h"
#include "support/tempdir.h"

namespace {

const char kSample[] =
    "; leading comment\n"
    "orphan=before any section\n"
    "[Config]\n"
    "  Link = 2  \r\n"
    "link=3\n"
    "; key=commented\n"
    "# other=hash comment\n"
    "Empty=\n"
    "name=a=b\n"
    "noequals\n"
    "[ Second ]\n"
    "Value=second\n"
    "[config]\n"
    "late=in a repeated section\n";

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { WriteText(file_, kSample); }
    std::string Get(const char* section, const char* key, int size = 256) {
        char buffer[256];
        int n = OvGetProfileString(section, key, "<default>", buffer, size, file_.c_str());
        EXPECT_EQ(n, static_cast<int>(std::string(buffer).size()));
        return buffer;
    }
    TempDir dir_{"ovapi"};
    std::string file_ = dir_.file("a.ini");
};

TEST_F(ProfileTest, LookupIgnoresCaseBlanksAndComments) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Config", "link", "2"},
        {"CONFIG", "LINK", "2"},
        {"config", "empty", ""},
        {"Config", "name", "a=b"},
        {"Config", "key", "<default>"},
        {"Config", "other", "<default>"},
        {"Config", "noequals", "<default>"},
        {"Config", "orphan", "<default>"},
        {"second", "value", "second"},
        {"Config", "late", "<default>"},
        {"Missing", "link", "<default>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.section, c.key), c.value) << c.section << "/" << c.key;
    }
    EXPECT_TRUE(OvProfileHasKey("config", "EMPTY", file_));
    EXPECT_FALSE(OvProfileHasKey("config", "key", file_));
    EXPECT_EQ(OvProfileValue("Second", "Value", "d", file_), "second");
    EXPECT_EQ(OvProfileValue("Second", "Nope", "d", file_), "d");
    EXPECT_EQ(OvProfileValue("Config", "link", "d", dir_.file("none.ini")), "d");
}

TEST_F(ProfileTest, FileSavedWithAByteOrderMarkKeepsItsFirstSection) {
    // An editor's UTF-8 byte-order mark before the first line names nothing.
    WriteText(file_, "\xEF\xBB\xBF[POWER]\nIssavefile=1\n");
    EXPECT_EQ(OvGetProfileInt("power", "ISSAVEFILE", 7, file_.c_str()), 1);
    ASSERT_EQ(OvWriteProfileString("POWER", "Issavefile", "0", file_.c_str()), 1);
    EXPECT_EQ(ReadText(file_), "\xEF\xBB\xBF[POWER]\nIssavefile=0\n");
    WriteText(file_, "\xEF\xBB\xBFlead=1\n[A]\nx=2\n");
    ASSERT_EQ(OvWriteProfileString("A", "x", "3", file_.c_str()), 1);
    EXPECT_EQ(ReadText(file_), "\xEF\xBB\xBFlead=1\n[A]\nx=3\n");
}

TEST_F(ProfileTest, StringsAreCutToTheBufferOnCharacterBoundaries) {
    WriteText(file_, "[s]\nascii=abcdef\nutf=a\xC3\xA9\xE2\x82\xAC!\n");
    struct Case {
        const char* key;
        int size;
        const char* value;
    } cases[] = {
        {"ascii", 4, "abc"},
        {"ascii", 7, "abcdef"},
        {"ascii", 1, ""},
        {"utf", 2, "a"},
        {"utf", 3, "a"},  // would split the 2-byte e-acute
        {"utf", 4, "a\xC3\xA9"},
        {"utf", 5, "a\xC3\xA9"},
        {"utf", 6, "a\xC3\xA9"},
        {"utf", 7, "a\xC3\xA9\xE2\x82\xAC"},
        {"utf", 8, "a\xC3\xA9\xE2\x82\xAC!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get("s", c.key, c.size), c.value) << c.key << " in " << c.size;
    }
    char buffer[4] = "xyz";
    EXPECT_EQ(OvGetProfileString("s", "ascii", "", buffer, 0, file_.c_str()), 0);
    EXPECT_STREQ(buffer, "xyz");
}

TEST_F(ProfileTest, IntegersParseLikeAtoi) {
    WriteText(file_,
              "[n]\nplain=42\nsigned= -7\nplus=+5\ntrail=12abc\nword=abc\nempty=\n"
              "huge=99999999999\nlow=-99999999999\n");
    struct Case {
        const char* key;
        int value;
    } cases[] = {{"plain", 42}, {"signed", -7}, {"plus", 5},       {"trail", 12},   {"word", 0},
                 {"empty", 9},  {"missing", 9}, {"huge", INT_MAX}, {"low", INT_MIN}};
    for (const Case& c : cases) {
        EXPECT_EQ(OvGetProfileInt("n", c.key, 9, file_.c_str()), c.value) << c.key;
    }
}

TEST_F(ProfileTest, WriteChangesOnlyItsLines) {
    ASSERT_EQ(OvWriteProfileString("CONFIG", "LINK", "5", file_.c_str()), 1);
    ASSERT_EQ(OvWriteProfileString("config", "fresh", "new", file_.c_str()), 1);
    ASSERT_EQ(OvWriteProfileString("Second", "Value", "multi\nline=injected", file_.c_str()), 1);
    ASSERT_EQ(OvWriteProfileSection("Third", {{"a", "1"}, {"b", "2"}}, file_.c_str()), 1);
    ASSERT_EQ(OvWriteProfileString("config", "empty", nullptr, file_.c_str()), 1);
    EXPECT_EQ(ReadText(file_),
              "; leading comment\n"
              "orphan=before any section\n"
              "[Config]\n"
              "  Link = 5\r\n"
              "link=3\n"
              "; key=commented\n"
              "# other=hash comment\n"
              "name=a=b\n"
              "fresh=new\n"
              "noequals\n"
              "[ Second ]\n"
              "Value=multi line=injected\n"
              "[config]\n"
              "late=in a repeated section\n"
              "[Third]\n"
              "a=1\n"
              "b=2\n");
    EXPECT_EQ(Get("second", "line"), "<default>");
}

TEST_F(ProfileTest, WriteCreatesFileAndSectionWithSettingsAccess) {
    std::string created = dir_.file("new.ini");
    ASSERT_EQ(OvWriteProfileString("CONFIG", "link", "1", created.c_str()), 1);
    EXPECT_EQ(ReadText(created), "[CONFIG]\nlink=1\n");
    struct stat st {};
    ASSERT_EQ(stat(created.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // An existing file keeps its own mode; a last line without a line end
    // gets one before the new section.
    WriteText(file_, "[a]\nx=1");
    chmod(file_.c_str(), 0600);
    ASSERT_EQ(OvWriteProfileString("b", "y", "2", file_.c_str()), 1);
    EXPECT_EQ(ReadText(file_), "[a]\nx=1\n[b]\ny=2\n");
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(OvWriteProfileString("a", "b", "c", dir_.file("no/such/dir.ini").c_str()), 0);
}

// A writer that is not root (a console user of the settings group) cannot
// give the new file to the old owner, but must keep its group: otherwise the
// file moves to the writer's own group and the other users of the system, who
// read their settings from it, lose access. A writer outside that group
// An installed program directory is read-only and links its settings file to
// /etc/ampwarden/: a write must replace the file the link names (where its
// lock and temporary file go too), never the link, or the settings would
// land beside the programs and the real file go stale. That holds before the
// file exists, for a relative link, and through a chain of links.
TEST_F(ProfileTest, WriteThroughALinkReplacesTheFileItNames) {
    struct Case {
        const char* name;
        bool exists;    // the named file is there before the write
        bool relative;  // the link names it relative to its own folder
        bool chain;     // a link to a link to the file
    } cases[] = {{"existing, absolute", true, false, false},
                 {"not made yet", false, false, false},
                 {"relative", true, true, false},
                 {"chain, not made yet", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir programs{"programs"};
        TempDir etc{"etc"};
        ASSERT_TRUE(programs.ok() && etc.ok());
        const std::string real = etc.file("ampwarden.ini");
        if (c.exists) {
            WriteText(real, "[CONFIG]\nlink=3\n");
            chmod(real.c_str(), 0640);
        }
        std::string named =
            c.relative ? std::filesystem::relative(real, programs.path()).string() : real;
        const std::string link = programs.file("ampwarden.ini");
        if (c.chain) {
            ASSERT_EQ(symlink(named.c_str(), programs.file("middle.ini").c_str()), 0);
            named = "middle.ini";
        }
        ASSERT_EQ(symlink(named.c_str(), link.c_str()), 0);

        ASSERT_EQ(OvWriteProfileString("CONFIG", "port", "7", link.c_str()), 1);
        struct stat st {};
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself was replaced";
        EXPECT_EQ(ReadText(real), c.exists ? "[CONFIG]\nlink=3\nport=7\n" : "[CONFIG]\nport=7\n");
        ASSERT_EQ(stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(OvProfileValue("config", "PORT", "", link), "7");
        // Nothing of the write is left in the program directory.
        for (const auto& entry : std::filesystem::directory_iterator(programs.path())) {
            EXPECT_TRUE(entry.is_symlink()) << entry.path();
        }
    }
}

// A member of the access group may write the shared directory, so it can put
// another object under the file's name: a link to a file of root's alone, a
// FIFO, a hard link of such a file. Root's next write touches none of them,
// and says why; a read gives nothing of them; neither blocks.
TEST_F(ProfileTest, AMembersObjectUnderTheNameIsNeitherFollowedNorWritten) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    constexpr gid_t kGroup = 4244;
    TempDir shared{"shared"};
    TempDir rootOnly{"rootonly"};
    ASSERT_EQ(chown(shared.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(shared.path().c_str(), 02770), 0);
    const std::string secret = rootOnly.file("secret.ini");
    WriteText(secret, "[CONFIG]\nlink=9\n; root's alone\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string settings = shared.file("ampwarden.ini");
    struct Case {
        const char* name;
        std::function<int()> plant;  // as the member; 0 when planted
    } cases[] = {
        {"link to root's file", [&] { return symlink(secret.c_str(), settings.c_str()); }},
        {"FIFO", [&] { return mkfifo(settings.c_str(), 0660); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(settings, "[CONFIG]\nlink=1\n");
        Stranger member(
            [&]() -> std::string {
                unlink(settings.c_str());
                return c.plant() == 0 ? "" : "cannot plant";
            },
            {kGroup});
        ASSERT_EQ(member.said(), "");
        CapturedStderr err;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(OvProfileValue("CONFIG", "link", "none", settings), "none");
        EXPECT_EQ(OvWriteProfileString("CONFIG", "link", "2", settings.c_str()), 0);
        EXPECT_EQ(OvAddMissingProfileKeys({{"CONFIG", {{"com", "1"}}}}, settings.c_str()), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_NE(err.Text().find("settings file " + settings), std::string::npos) << err.Text();
        EXPECT_NE(err.Text().find("not written"), std::string::npos) << err.Text();
        EXPECT_EQ(ReadText(secret), "[CONFIG]\nlink=9\n; root's alone\n");
        struct stat st {};
        ASSERT_EQ(stat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        unlink(settings.c_str());
    }
    // A hard link of root's file under the name (where the kernel lets one
    // be made): its content is never copied into a file the group reads.
    if (link(secret.c_str(), settings.c_str()) == 0) {
        EXPECT_EQ(OvWriteProfileString("CONFIG", "link", "2", settings.c_str()), 0);
        EXPECT_EQ(ReadText(secret), "[CONFIG]\nlink=9\n; root's alone\n");
    }
}

// A link that names itself cannot be written through, and is left alone.
TEST_F(ProfileTest, WriteThroughALoopingLinkFails) {
    const std::string link = dir_.file("loop.ini");
    ASSERT_EQ(symlink("loop.ini", link.c_str()), 0);
    EXPECT_EQ(OvWriteProfileString("CONFIG", "port", "7", link.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// leaves a file that its own group cannot read, as it may hold passwords.
TEST_F(ProfileTest, WriterOutsideRootKeepsTheFilesGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another account";
    }
    constexpr gid_t kShared = 65534;
    constexpr gid_t kOwnGroup = 100;
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
    struct Case {
        bool member;    // of the file's group
        mode_t before;  // an outsider reads the file as one of "others"
        gid_t group;
        mode_t after;
    } cases[] = {{true, 0660, kShared, 0660}, {false, 0644, kOwnGroup, 0604}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        ASSERT_EQ(chown(file_.c_str(), 0, kShared), 0);
        ASSERT_EQ(chmod(file_.c_str(), c.before), 0);
        pid_t pid = fork();
        if (pid == 0) {
            gid_t groups[] = {kShared};
            if (setgroups(c.member ? 1 : 0, groups) != 0 || setgid(kOwnGroup) != 0 ||
                setuid(65534) != 0) {
                _exit(2);
            }
            _exit(OvWriteProfileString("Config", "link", "4", file_.c_str()) == 1 ? 0 : 1);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        ASSERT_EQ(status, 0);
        EXPECT_NE(ReadText(file_).find("  Link = 4\r\n"), std::string::npos) << ReadText(file_);
        struct stat st {};
        ASSERT_EQ(stat(file_.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 0777, c.after);
    }
}

TEST_F(ProfileTest, StaleTemporaryFileFromACrashDoesNotCorrupt) {
    WriteText(file_ + ".tmp", "[Config]\nlink=garbage from a writer that died\n[half");
    ASSERT_EQ(OvWriteProfileString("Config", "other", "1", file_.c_str()), 1);
    EXPECT_EQ(ReadText(file_),
              std::string(kSample).insert(std::string(kSample).find("noequals"), "other=1\n"));
    EXPECT_FALSE(FileExists(file_ + ".tmp"));
}

TEST_F(ProfileTest, ConcurrentWriterProcessesLoseNoKey) {
    constexpr int kKeys = 200;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        if (writers[w] == 0) {
            int failed = 0;
            for (int i = 0; i < kKeys; ++i) {
                std::string key = "w" + std::to_string(w) + "_" + std::to_string(i);
                failed +=
                    OvWriteProfileString("Keys", key.c_str(), key.c_str(), file_.c_str()) != 1;
            }
            _exit(failed == 0 ? 0 : 1);
        }
    }
    for (pid_t pid : writers) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0);
    }
    int missing = 0;
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kKeys; ++i) {
            std::string key = "w" + std::to_string(w) + "_" + std::to_string(i);
            missing += OvProfileValue("Keys", key, "", file_) != key;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(OvProfileValue("Second", "Value", "", file_), "second");
}

TEST_F(ProfileTest, WriterStoppedHoldingTheLockMakesOthersFailCleanlyNotWait) {
    // Another writer took the lock and was stopped (SIGSTOP, a debugger).
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open((file_ + ".lock").c_str(), O_RDONLY | O_CREAT, 0640);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) {
            _exit(1);
        }
        raise(SIGSTOP);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));
    CapturedStderr log;

    auto write = std::async(std::launch::async, [&] {
        return OvWriteProfileSection("Config", {{"link", "9"}, {"added", "1"}}, file_.c_str());
    });
    bool ended = write.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    kill(holder, SIGKILL);  // frees the lock: a write that waited ends now
    waitpid(holder, &status, 0);
    ASSERT_TRUE(ended) << "the write waited for the stopped writer";
    EXPECT_EQ(write.get(), 0);
    log.Restore();
    EXPECT_EQ(ReadText(file_), kSample) << "nothing written, nothing lost";
    EXPECT_FALSE(FileExists(file_ + ".tmp"));
    EXPECT_NE(log.Text().find("process " + std::to_string(holder) + " holds its write lock"),
              std::string::npos)
        << log.Text();

    // With the holder gone, writes go through again.
    ASSERT_EQ(OvWriteProfileString("Config", "added", "2", file_.c_str()), 1);
    EXPECT_EQ(OvProfileValue("Config", "added", "", file_), "2");
}

}  // namespace
