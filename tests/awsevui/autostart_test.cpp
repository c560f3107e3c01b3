// Guards the agent's start at logon after an install as the README gives
// it (cmake --install, here into a DESTDIR of the test's own): the
// autostart entry lands where desktops read system-wide entries
// (/etc/xdg/autostart, not the prefix's etc), and it starts the agent that
// was installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/tempdir.h"

namespace {

TEST(AgentAutostart, TheEntryLandsWhereDesktopsReadItAndStartsTheInstalledAgent) {
    const std::string prefix = AW_INSTALL_PREFIX;
    if (prefix != "/usr" && prefix != "/usr/local") {
        GTEST_SKIP() << "a private prefix keeps its autostart entry in its own etc: " << prefix;
    }
    TempDir dest("install");
    ASSERT_TRUE(dest.ok());
    const std::string log = dest.file("install.log");
    const std::string command = "DESTDIR='" + dest.path() +
                                "' '" AW_CMAKE_COMMAND "' --install '" AW_BUILD_DIR "' > '" + log +
                                "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(log);

    const std::string entry = ReadText(dest.file("etc/xdg/autostart/AwSevUI.desktop"));
    ASSERT_FALSE(entry.empty()) << "not in /etc/xdg/autostart:\n" << ReadText(log);
    const std::string agent = prefix + "/lib/ampwarden/AwSevUI";
    EXPECT_NE(entry.find("\nExec=\"" + agent + "\"\n"), std::string::npos) << entry;
    struct stat st {};
    ASSERT_EQ(stat((dest.path() + agent.substr(1)).c_str(), &st), 0) << agent;
    EXPECT_TRUE((st.st_mode & S_IXOTH) != 0);
    EXPECT_FALSE(FileExists(dest.path() + prefix.substr(1) + "/etc/xdg/autostart/AwSevUI.desktop"));
}

}  // namespace
