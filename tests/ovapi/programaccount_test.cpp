// Guards who may make the user's program run as root: only a plain file of
// root's, writable by root alone, with one name and nothing but the allowing
// line and comments; every other file under that name (another account's, a
// link, a second name of a root file, a FIFO, a file with other lines) allows
// nothing. And the account without rights that runs it otherwise.
#include "ovapi/programaccount.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include "support/tempdir.h"

namespace {

struct PolicyCase {
    const char* name;
    // Makes the file at path (target is another path of the same directory).
    std::function<bool(const std::string& path, const std::string& target)> make;
    bool allowed;
    const char* why;  // a word of the reason, "" for none
};

bool Write(const std::string& path, const std::string& text, mode_t mode) {
    WriteText(path, text);
    return chmod(path.c_str(), mode) == 0;
}

class RootProgramPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(RootProgramPolicy, AllowsRootOnlyThroughRootsOwnFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make files of root's and of another account";
    }
    TempDir dir("rootprogram");
    const std::string path = dir.file("rootprogram.conf");
    ASSERT_TRUE(GetParam().make(path, dir.file("other.conf")));
    std::string why;
    EXPECT_EQ(RootMayRunUserProgram(path, &why), GetParam().allowed) << why;
    EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
    if (std::string(GetParam().why).empty()) {
        EXPECT_EQ(why, "");
    }
}

const std::string kAllow = "# root's own leave\n\ndoprogram=root\n";

INSTANTIATE_TEST_SUITE_P(
    Files, RootProgramPolicy,
    ::testing::Values(
        PolicyCase{"NoFile", [](const std::string&, const std::string&) { return true; }, false,
                   ""},
        PolicyCase{"RootsFile",
                   [](const std::string& p, const std::string&) { return Write(p, kAllow, 0644); },
                   true, ""},
        PolicyCase{"RootsFileWithBlanksAroundTheLine",
                   [](const std::string& p, const std::string&) {
                       return Write(p, "  doprogram=root \r\n", 0600);
                   },
                   true, ""},
        PolicyCase{"OnlyComments",
                   [](const std::string& p, const std::string&) {
                       return Write(p, "# doprogram=root\n", 0644);
                   },
                   false, "holds no"},
        PolicyCase{"AnotherLineBeside",
                   [](const std::string& p, const std::string&) {
                       return Write(p, kAllow + "doprogram=nobody\n", 0644);
                   },
                   false, "other than"},
        PolicyCase{"ALogFileOfRootsRenamedThere",
                   [](const std::string& p, const std::string&) {
                       return Write(p, "[2025-01-01,00:00:00]:doprogram=root\n", 0640);
                   },
                   false, "other than"},
        PolicyCase{"WritableByTheGroup",
                   [](const std::string& p, const std::string&) { return Write(p, kAllow, 0664); },
                   false, "written by others"},
        PolicyCase{"AnotherAccountsFile",
                   [](const std::string& p, const std::string&) {
                       return Write(p, kAllow, 0644) && chown(p.c_str(), 65534, 65534) == 0;
                   },
                   false, "uid 65534"},
        PolicyCase{"LinkToRootsFile",
                   [](const std::string& p, const std::string& t) {
                       return Write(t, kAllow, 0644) && symlink(t.c_str(), p.c_str()) == 0;
                   },
                   false, "plain file"},
        PolicyCase{"SecondNameOfRootsFile",
                   [](const std::string& p, const std::string& t) {
                       return Write(t, kAllow, 0644) && link(t.c_str(), p.c_str()) == 0;
                   },
                   false, "more than one name"},
        PolicyCase{
            "NamedPipe",
            [](const std::string& p, const std::string&) { return mkfifo(p.c_str(), 0644) == 0; },
            false, "not a plain file"}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) { return info.param.name; });

TEST(ProgramAccount, IsTheAccountOfThePackageOrNobodyAndNeverRoot) {
    std::optional<SessionUser> account = FindProgramAccount();
    ASSERT_TRUE(account.has_value()) << "neither " << kProgramAccount << " nor nobody exists";
    EXPECT_NE(account->uid, 0u);
    EXPECT_TRUE(account->name == kProgramAccount || account->name == kProgramAccountFallback)
        << account->name;
    struct stat home {};
    EXPECT_TRUE(stat(account->home.c_str(), &home) == 0 && S_ISDIR(home.st_mode))
        << "a working directory that exists: " << account->home;

    const std::vector<std::string> env =
        AccountEnvironment(*account, {"PATH=/usr/bin", "LANG=C.UTF-8", "AMPWARDEN_HOME=/x",
                                      "NOTIFY_SOCKET=/run/n", "XDG_RUNTIME_DIR=/run/user/0"});
    auto has = [&](const std::string& entry) {
        return std::find(env.begin(), env.end(), entry) != env.end();
    };
    EXPECT_TRUE(has("PATH=/usr/bin"));
    EXPECT_TRUE(has("LANG=C.UTF-8"));
    EXPECT_TRUE(has("AMPWARDEN_HOME=/x"));
    EXPECT_TRUE(has("USER=" + account->name));
    EXPECT_TRUE(has("HOME=" + account->home));
    EXPECT_FALSE(has("NOTIFY_SOCKET=/run/n"));
    for (const std::string& entry : env) {
        EXPECT_EQ(entry.rfind("XDG_RUNTIME_DIR=", 0), std::string::npos) << entry;
    }
}

}  // namespace
