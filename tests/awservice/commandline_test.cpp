// Guards how a configured command line becomes program and arguments without
// a shell (quotes, backslashes, nothing else special), and the environment a
// program gets in the user's session.
#include "awservice/commandline.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "awservice/sessionuser.h"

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
    std::vector<std::string> bare = SessionEnvironment(user, {});
    EXPECT_NE(std::find(bare.begin(), bare.end(), "PATH=/usr/local/bin:/usr/bin:/bin"), bare.end());
}

}  // namespace
