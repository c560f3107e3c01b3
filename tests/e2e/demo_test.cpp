// Guards scripts/demo, the README's first command, as a user runs it: the
// scripted scenario on this machine's build, without a display, its own
// pauses shortened (--pace; the countdown keeps its minute). Its
// timeline shows the road of one event (the UPS found, the mains failure
// recorded and warned, the countdown), the cancellation by the mains'
// return, the second failure running out into the UPS's turn-off and the
// recorded power-off; the script ends with success and leaves nothing of
// its own behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "e2efixture.h"

namespace {

// The position of what in text from `from` on; npos when absent.
size_t After(const std::string& text, const std::string& what, size_t from) {
    return from == std::string::npos ? std::string::npos : text.find(what, from);
}

TEST(Demo, TheScenarioShowsTheRoadOfAnEventAndEndsInARecordedPowerOff) {
    // The build tree above bin/: Bin() ends in '/', so its parent_path() is
    // bin/ itself, where the script would build a second, stale tree.
    const std::string build =
        std::filesystem::path(e2e::CHome::Bin()).parent_path().parent_path().string();
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u AMPWARDEN_HOME "
        "-u AMPWARDEN_RUNTIME_DIR -u AMPWARDEN_POWER_BACKEND AW_DEMO_BUILD='" +
        build + "' bash '" AW_SOURCE_DIR "/scripts/demo' --pace 10 2>&1";
    FILE* demo = popen(command.c_str(), "r");
    ASSERT_NE(demo, nullptr);
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, demo)) > 0) {
        out.append(buffer, n);
    }
    const int status = pclose(demo);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

    size_t at = After(out, "UPS     UPS connected", 0);
    at = After(out, "countdown STARTED for 1058", at);
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_NE(After(out, "T_Event recorded 1058", at), std::string::npos) << out;
    // In the words of English.lng, the default language of the build's programs.
    EXPECT_NE(After(out, "(Network message Send success)", at), std::string::npos) << out;
    EXPECT_NE(After(out, "(Speaker Send success)", at), std::string::npos) << out;
    EXPECT_NE(After(out, "netmsg  from", at), std::string::npos) << out;
    at = After(out, "countdown CANCELLED: 1074", at);
    EXPECT_NE(at, std::string::npos) << "the mains' return cancelled nothing\n" << out;
    at = After(out, "countdown STARTED for 1058", at);
    at = After(out, "countdown 0 s left", at);
    at = After(out, "tells the UPS to turn off (item 770", at);
    at = After(out, "POWER   the power-off tool asked for: poweroff", at);
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_NE(After(out, "recorded only: nothing was switched off", at), std::string::npos);
    EXPECT_NE(After(out, "demo    done: the power-off was requested", at), std::string::npos);

    // Its temporary program directory is gone with everything it started.
    const std::string mark = "demo: program directory ";
    const size_t dir = out.find(mark);
    ASSERT_NE(dir, std::string::npos) << out;
    const std::string home =
        out.substr(dir + mark.size(), out.find(' ', dir + mark.size()) - dir - mark.size());
    ASSERT_NE(home.find("/tmp/ampwarden-demo."), std::string::npos) << home;
    EXPECT_FALSE(std::filesystem::exists(home)) << home;
}

}  // namespace
