// Guards how a configured command line becomes program and arguments without
// a shell (quotes, backslashes, nothing else special), and the environment a
// program gets in the user's session.
#include "ovapi/commandline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "ovapi/sessionuser.h"
#include "support/tempdir.h"

namespace {

struct SplitCase {
    const char* line;
    bool ok;
    std::vector<std::string> words;
};

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, GivesTheWords) {
    const SplitCase& c = GetParam();
    std::vector<std::string> words{"stale"};
    EXPECT_EQ(SplitCommandLine(c.line, words), c.ok) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineSplit,
    ::testing::Values(
        SplitCase{"", true, {}}, SplitCase{"  \t ", true, {}},
        SplitCase{"/usr/bin/backup --all  now", true, {"/usr/bin/backup", "--all", "now"}},
        SplitCase{"\"/opt/My Tools/save\" a", true, {"/opt/My Tools/save", "a"}},
        SplitCase{"'it''s' x", true, {"its", "x"}},
        SplitCase{"'a \"b\" \\c'", true, {"a \"b\" \\c"}},
        SplitCase{"\"say \\\"hi\\\" \\\\ \\n\"", true, {"say \"hi\" \\ \\n"}},
        SplitCase{"a\\ b c", true, {"a b", "c"}}, SplitCase{"\"\" ''", true, {"", ""}},
        SplitCase{"x\"y z\"w", true, {"xy zw"}},
        SplitCase{"rm -rf / ; reboot $(id) `x` > f | g && *",
                  true,
                  {"rm", "-rf", "/", ";", "reboot", "$(id)", "`x`", ">", "f", "|", "g", "&&", "*"}},
        SplitCase{"\"open", false, {}}, SplitCase{"'open", false, {}},
        SplitCase{"end\\", false, {}}));

TEST(SessionEnvironment, CarriesTheSessionAndOnlyOursThatMatter) {
    SessionUser user;
    user.uid = 1000;
    user.name = "ann";
    user.home = "/home/ann";
    user.shell = "/bin/bash";
    user.waylandDisplay = "wayland-0";
    user.sessionType = "wayland";
    std::vector<std::string> env = SessionEnvironment(
        user, {"PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8", "LC_TIME=C", "AMPWARDEN_HOME=/x/",
               "HOME=/root", "SECRET_TOKEN=1", "INVOCATION_ID=abc"});
    std::sort(env.begin(), env.end());
    EXPECT_EQ(env, (std::vector<std::string>{
                       "AMPWARDEN_HOME=/x/",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
                       "HOME=/home/ann",
                       "LANG=de_DE.UTF-8",
                       "LC_TIME=C",
                       "LOGNAME=ann",
                       "PATH=/usr/bin:/bin",
                       "SHELL=/bin/bash",
                       "USER=ann",
                       "WAYLAND_DISPLAY=wayland-0",
                       "XDG_RUNTIME_DIR=/run/user/1000",
                       "XDG_SESSION_TYPE=wayland",
                   }));
    user.display = ":0";
    user.xauthority = "/run/user/1000/gdm/Xauthority";
    std::vector<std::string> x11 = SessionEnvironment(user, {});
    EXPECT_NE(std::find(x11.begin(), x11.end(), "DISPLAY=:0"), x11.end());
    EXPECT_NE(std::find(x11.begin(), x11.end(), "XAUTHORITY=/run/user/1000/gdm/Xauthority"),
              x11.end());
    std::vector<std::string> bare = SessionEnvironment(user, {});
    EXPECT_NE(std::find(bare.begin(), bare.end(), "PATH=/usr/local/bin:/usr/bin:/bin"), bare.end());
}

TEST(SessionEnvironment, XAuthorityComesFromTheLeaderThenTheUsersOwnFiles) {
    // An X display that checks authority refuses clients without its file.
    TempDir home("xauth_home");
    TempDir runtime("xauth_run");
    ASSERT_TRUE(home.ok() && runtime.ok());
    const uid_t me = geteuid();
    EXPECT_EQ(FindXAuthority({}, home.path(), runtime.path(), me), "");
    ASSERT_EQ(mkdir((runtime.path() + "/gdm").c_str(), 0700), 0);
    WriteText(runtime.path() + "/gdm/Xauthority", "cookie");
    EXPECT_EQ(FindXAuthority({}, home.path(), runtime.path(), me),
              runtime.path() + "/gdm/Xauthority");
    EXPECT_EQ(FindXAuthority({}, home.path(), runtime.path(), me + 1), "") << "not the user's";
    WriteText(home.path() + "/.Xauthority", "cookie");
    EXPECT_EQ(FindXAuthority({}, home.path(), runtime.path(), me), home.path() + "/.Xauthority");
    WriteText(home.path() + "/leader-xauth", "cookie");
    EXPECT_EQ(FindXAuthority({"DISPLAY=:0", "XAUTHORITY=" + home.path() + "/leader-xauth"},
                             home.path(), runtime.path(), me),
              home.path() + "/leader-xauth");
    EXPECT_EQ(FindXAuthority({"XAUTHORITY=relative", "XAUTHORITY=/no/such/file"}, home.path(),
                             runtime.path(), me),
              home.path() + "/.Xauthority");
}

}  // namespace
