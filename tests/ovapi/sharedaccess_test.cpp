// Guards the one way into a name that another account can plant an object
// under: which objects a rule trusts, that a missing one is made with the
// rule's access and a trusted one kept, that root takes the name back from
// whatever a stranger planted (in one step, following nothing, keeping what
// a planted directory holds), and that an ordinary account, a caller's veto
// or a trusted object closed to this process leaves the name alone.
#include "ovapi/sharedaccess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/stranger.h"
#include "support/tempdir.h"

namespace {

// struct stat of a file with mode, owner, group and link count.
struct stat Stat(mode_t type, mode_t mode, uid_t uid, gid_t gid = 0, nlink_t links = 1) {
    struct stat st {};
    st.st_mode = type | mode;
    st.st_uid = uid;
    st.st_gid = gid;
    st.st_nlink = links;
    return st;
}

struct TrustCase {
    const char* name;
    struct stat st;
    SharedNameRule rule;
    bool trusted;
};

class TrustTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(TrustTest, TrustsPlainFilesOfTheRulesOwnersWithinItsBits) {
    EXPECT_EQ(IsTrustedObject(GetParam().st, GetParam().rule), GetParam().trusted);
}

const uid_t kMe = geteuid();
const uid_t kOther = kMe == 4321 ? 4322 : 4321;
gid_t AccessGroupOrNone() {
    gid_t gid = 4321;
    FindAccessGroup(&gid);
    return gid;
}
const gid_t kAccessGroup = AccessGroupOrNone();
const bool kHasAccessGroup = [] {
    gid_t gid = 0;
    return FindAccessGroup(&gid);
}();

INSTANTIATE_TEST_SUITE_P(
    Objects, TrustTest,
    ::testing::Values(
        TrustCase{"OwnFileWithinTheBits", Stat(S_IFREG, 0600, kMe), {}, true},
        TrustCase{"OwnFileWithABitTooMany", Stat(S_IFREG, 0640, kMe), {}, false},
        TrustCase{"SetUidBitIsABitTooMany", Stat(S_IFREG, 04600, kMe), {.allowed = 0660}, false},
        TrustCase{"OwnFileUnlinkedMeanwhile", Stat(S_IFREG, 0600, kMe, 0, 0), {}, true},
        TrustCase{"OwnFileWithASecondName", Stat(S_IFREG, 0600, kMe, 0, 2), {}, false},
        TrustCase{"OwnDirectory", Stat(S_IFDIR, 0600, kMe), {}, false},
        TrustCase{"OwnLink", Stat(S_IFLNK, 0600, kMe), {}, false},
        TrustCase{"OwnFifo", Stat(S_IFIFO, 0600, kMe), {}, false},
        TrustCase{"AnotherAccountsFile", Stat(S_IFREG, 0600, kOther), {}, false},
        TrustCase{"AnotherAccountsFileWhereRootMayOwn",
                  Stat(S_IFREG, 0600, kOther),
                  {.rootMayOwn = true},
                  false},
        TrustCase{"RootsFileWhereRootMayOwn", Stat(S_IFREG, 0600, 0), {.rootMayOwn = true}, true},
        TrustCase{"RootsFileWhereOnlyThisUserMayOwn", Stat(S_IFREG, 0600, 0), {}, kMe == 0},
        // Only the group's members and root can give a file to it; without
        // the group on this machine no group is trusted.
        TrustCase{"AnotherAccountsFileOfTheAccessGroup",
                  Stat(S_IFREG, 0660, kOther, kAccessGroup),
                  {.allowed = 0660, .groupMayOwn = true},
                  kHasAccessGroup},
        TrustCase{"AnotherAccountsFileOfTheAccessGroupWhereTheGroupMayNotOwn",
                  Stat(S_IFREG, 0660, kOther, kAccessGroup),
                  {.allowed = 0660},
                  false}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

// A directory that every account may write, sticky as /tmp and /dev/shm.
class SharedNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chmod(dir_.path().c_str(), 01777), 0);
        rule_.kind = "test object";
        rule_.prepare = [this](int fd) {
            ++prepared_;
            fchmod(fd, 0640);
        };
        rule_.allowed = 0640;
        rule_.report = [this](int, const std::string& text) { reports_.push_back(text); };
    }
    std::string Reports() const {
        std::string all;
        for (const std::string& line : reports_) {
            all += line + "\n";
        }
        return all;
    }
    TempDir dir_{"sharedname"};
    const std::string path_ = dir_.file("name");
    SharedNameRule rule_;
    int prepared_ = 0;
    std::vector<std::string> reports_;
};

TEST_F(SharedNameTest, AMissingObjectIsMadeWithTheRulesAccessAndAnOwnOneIsKept) {
    bool squatted = true;
    int fd = OpenSharedName(path_, O_RDWR, rule_, &squatted);
    ASSERT_GE(fd, 0) << Reports();
    EXPECT_FALSE(squatted);
    EXPECT_EQ(prepared_, 1);
    struct stat made {};
    ASSERT_EQ(fstat(fd, &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0640u);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);

    fd = OpenSharedName(path_, O_RDONLY, rule_);
    ASSERT_GE(fd, 0);
    struct stat again {};
    ASSERT_EQ(fstat(fd, &again), 0);
    EXPECT_EQ(again.st_ino, made.st_ino);
    EXPECT_EQ(prepared_, 1) << "an existing object keeps its own access";
    EXPECT_EQ(Reports(), "");
    close(fd);
}

TEST_F(SharedNameTest, ANameThatCannotBeHadIsAFailureNotASquat) {
    bool squatted = true;
    EXPECT_EQ(OpenSharedName(dir_.file("missing/name"), O_RDWR, rule_, &squatted), -1);
    EXPECT_FALSE(squatted);
    EXPECT_NE(Reports().find("cannot open: No such file or directory"), std::string::npos);
}

enum class Plant { kLinkToAFile, kDanglingLink, kFifo, kDirectoryWithFiles, kHeldFileOpenToAll };

struct PlantCase {
    const char* name;
    Plant what;
};

class PlantedNameTest : public SharedNameTest, public ::testing::WithParamInterface<PlantCase> {
protected:
    // The stranger plants at path_ and holds what he opened until the test ends.
    std::string PlantAsStranger() {
        const std::string target = target_;
        const std::string path = path_;
        const Plant what = GetParam().what;
        stranger_ = std::make_unique<Stranger>([=]() -> std::string {
            switch (what) {
                case Plant::kLinkToAFile:
                    return symlink(target.c_str(), path.c_str()) == 0 ? "" : "symlink";
                case Plant::kDanglingLink:
                    return symlink((target + ".none").c_str(), path.c_str()) == 0 ? "" : "symlink";
                case Plant::kFifo:
                    return mkfifo(path.c_str(), 0666) == 0 ? "" : "mkfifo";
                case Plant::kDirectoryWithFiles:
                    return mkdir(path.c_str(), 0777) == 0 &&
                                   close(open((path + "/file").c_str(), O_WRONLY | O_CREAT,
                                              0666)) == 0
                               ? ""
                               : "mkdir";
                case Plant::kHeldFileOpenToAll: {
                    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                    return fd >= 0 && fchmod(fd, 0666) == 0 && LockFileByte(fd, 0, F_WRLCK, false)
                               ? ""
                               : "file";
                }
            }
            return "?";
        });
        return stranger_->said();
    }
    void SetUp() override {
        SharedNameTest::SetUp();
        ASSERT_EQ(chmod(target_dir_.path().c_str(), 0755), 0);
        WriteText(target_, kTargetText);
    }
    TempDir target_dir_{"sharedtarget"};
    const std::string target_ = target_dir_.file("target");
    const std::string kTargetText = "not to be touched\n";
    std::unique_ptr<Stranger> stranger_;
};

TEST_P(PlantedNameTest, RootTakesTheNameBackAndFollowsNothingThere) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    ASSERT_EQ(PlantAsStranger(), "");
    struct stat planted {};
    ASSERT_EQ(lstat(path_.c_str(), &planted), 0);

    bool squatted = true;
    int fd = OpenSharedName(path_, O_RDWR, rule_, &squatted);
    ASSERT_GE(fd, 0) << Reports();
    EXPECT_FALSE(squatted);
    struct stat taken {};
    ASSERT_EQ(fstat(fd, &taken), 0);
    struct stat named {};
    ASSERT_EQ(lstat(path_.c_str(), &named), 0);
    EXPECT_EQ(named.st_ino, taken.st_ino);
    EXPECT_NE(taken.st_ino, planted.st_ino);
    EXPECT_TRUE(S_ISREG(taken.st_mode));
    EXPECT_EQ(taken.st_uid, 0u);
    EXPECT_EQ(taken.st_mode & 07777, 0640u);
    EXPECT_EQ(taken.st_size, 0);
    close(fd);
    EXPECT_EQ(ReadText(target_), kTargetText);
    const std::string said = Reports();
    EXPECT_NE(said.find("uid 65534"), std::string::npos) << said;
    EXPECT_NE(said.find("put a new test object in its place"), std::string::npos) << said;

    // A directory's contents are the stranger's: moved aside whole; anything
    // else that stood there is gone.
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        const std::string name = entry.path().filename().string();
        if (name == "name") {
            continue;
        }
        ++aside;
        EXPECT_EQ(name.rfind("name.squatted.", 0), 0u) << name;
        EXPECT_TRUE(std::filesystem::exists(entry.path() / "file"));
    }
    EXPECT_EQ(aside, GetParam().what == Plant::kDirectoryWithFiles ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, PlantedNameTest,
    ::testing::Values(PlantCase{"LinkToAFile", Plant::kLinkToAFile},
                      PlantCase{"DanglingLink", Plant::kDanglingLink},
                      PlantCase{"Fifo", Plant::kFifo},
                      PlantCase{"DirectoryWithFiles", Plant::kDirectoryWithFiles},
                      PlantCase{"HeldFileOpenToAll", Plant::kHeldFileOpenToAll}),
    [](const ::testing::TestParamInfo<PlantCase>& info) { return info.param.name; });

// What the stranger's OpenSharedName found, as a word.
std::string OpenAsStranger(const std::string& path, const SharedNameRule& rule) {
    bool squatted = false;
    int fd = OpenSharedName(path, O_RDWR, rule, &squatted);
    if (fd >= 0) {
        close(fd);
        return "opened";
    }
    return squatted ? "squatted" : "failed";
}

TEST_F(SharedNameTest, AnOrdinaryAccountLeavesAnotherAccountsObjectAlone) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    // Planted by one account; the stranger is another and cannot remove it
    // from the sticky directory.
    int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchown(fd, kStrangerUid - 1, kStrangerUid - 1), 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    struct stat planted {};
    ASSERT_EQ(fstat(fd, &planted), 0);
    close(fd);
    SharedNameRule rule{.kind = "test object"};
    Stranger stranger([&] { return OpenAsStranger(path_, rule); });
    EXPECT_EQ(stranger.said(), "squatted");
    struct stat still {};
    ASSERT_EQ(lstat(path_.c_str(), &still), 0);
    EXPECT_EQ(still.st_ino, planted.st_ino);
    // Nothing of the attempt stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SharedNameTest, ACallersVetoKeepsTheObjectAndIsReported) {
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    struct stat planted {};
    ASSERT_EQ(lstat(path_.c_str(), &planted), 0);
    rule_.mayTakeBack = [](const struct stat& st) { return !S_ISFIFO(st.st_mode); };
    bool squatted = false;
    EXPECT_EQ(OpenSharedName(path_, O_RDWR, rule_, &squatted), -1);
    EXPECT_TRUE(squatted);
    struct stat still {};
    ASSERT_EQ(lstat(path_.c_str(), &still), 0);
    EXPECT_EQ(still.st_ino, planted.st_ino);
    EXPECT_EQ(Reports(), "a named pipe of uid " + std::to_string(geteuid()) + ", group " +
                             std::to_string(planted.st_gid) +
                             ", mode 0600, stands under its name\nrefused\n");
}

TEST_F(SharedNameTest, ATrustedObjectClosedToThisProcessIsNotTakenBack) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    // Root's own, which the stranger may not open: not his to replace.
    int fd = OpenSharedName(path_, O_RDWR, {.rootMayOwn = true});
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat made {};
    ASSERT_EQ(lstat(path_.c_str(), &made), 0);
    Stranger stranger([&] { return OpenAsStranger(path_, {.rootMayOwn = true}); });
    EXPECT_EQ(stranger.said(), "failed");
    struct stat still {};
    ASSERT_EQ(lstat(path_.c_str(), &still), 0);
    EXPECT_EQ(still.st_ino, made.st_ino);
}

TEST(PutInPlace, ReplacesWhateverStandsThereInOneStepAndMovesAFullDirectoryAside) {
    TempDir dir{"putinplace"};
    const std::string path = dir.file("name");
    const std::string fresh = dir.file("fresh");
    WriteText(fresh, "new\n");
    EXPECT_TRUE(PutInPlace(fresh, path)) << "nothing stood there";
    EXPECT_EQ(ReadText(path), "new\n");

    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    WriteText(path + "/inside", "kept\n");
    WriteText(fresh, "newer\n");
    std::string why, note;
    ASSERT_TRUE(PutInPlace(fresh, path, &why, &note)) << why;
    EXPECT_EQ(ReadText(path), "newer\n");
    EXPECT_FALSE(std::filesystem::exists(fresh));
    ASSERT_EQ(note.rfind("moved that directory to " + path + ".squatted.", 0), 0u) << note;
    EXPECT_EQ(ReadText(note.substr(note.rfind(' ') + 1) + "/inside"), "kept\n");
}

}  // namespace
