// Guards the user manual that "&Help..." of the agent and "Help" of the
// console open: the build puts it where the
// programs look for it (help/index.html of the program directory) and so
// does installing; it names the windows, buttons and menu items with the
// texts the programs really show (in the default language, English.lng),
// and its own links lead somewhere.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "awsevui/agentstrings.h"
#include "consolestrings.h"
#include "contracts/channels.h"
#include "gwwarn/gwwarnstrings.h"
#include "ovapi/processpath.h"
#include "ovtranslate/translate.h"
#include "support/tempdir.h"

extern char** environ;

namespace {

// The manual's text as a reader sees it: no tags, entities decoded, every
// run of white space one blank.
std::string Readable(const std::string& html) {
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
    for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&mdash;", "-"}, {"&amp;", "&"}}) {
        text = std::regex_replace(text, std::regex(entity), c);
    }
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// A text as the programs show it in the default language, a menu text
// without its '&'.
std::string Shown(const char* text) {
    // The build's program directory, where the language files are.
    static const bool loaded = (unsetenv("AMPWARDEN_HOME"), SetLocalLang("English", 0) == 1);
    EXPECT_TRUE(loaded) << "English.lng of the build";
    std::string out;
    for (const char* p = GetTranslateText(text); *p != '\0'; ++p) {
        if (*p != '&') {
            out += *p;
        }
    }
    return out;
}

TEST(Manual, TheBuildAndTheInstallPutItWhereHelpLooks) {
    // The tests run from the build's program directory, as the programs do.
    unsetenv("AMPWARDEN_HOME");
    const std::string built = ProgramFile(kHelpFile);
    EXPECT_EQ(ReadText(built), ReadText(AW_HELP_SOURCE)) << built;

    TempDir prefix{"manual"};
    ASSERT_TRUE(prefix.ok());
    std::vector<std::string> install = {AW_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + prefix.path(), "-P",
                                        AW_DATA_INSTALL_SCRIPT};
    std::vector<char*> argv;
    for (std::string& a : install) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadText(prefix.file(std::string("lib/ampwarden/") + kHelpFile)),
              ReadText(AW_HELP_SOURCE));
}

TEST(Manual, NamesWhatTheConsoleShowsAsItShowsIt) {
    const std::string text = Readable(ReadText(AW_HELP_SOURCE));
    ASSERT_FALSE(text.empty());
    std::vector<std::string> shown = {"System Setting",
                                      "Warning Receiver",
                                      "Warning Param Setting",
                                      "Show Document",
                                      "Help",
                                      "History",
                                      "Event Log",
                                      "About",
                                      "Quit",
                                      "Testing",
                                      "Schedules...",
                                      "Send test",
                                      "Local:COM3",
                                      "Record UPS history data"};
    for (UINT id : {kStrStartService, kStrServiceStartFailed}) {
        shown.push_back(Shown(ConsoleText(id)));
    }
    for (const std::string& words : shown) {
        EXPECT_NE(text.find(words), std::string::npos) << "the manual does not say: " << words;
    }
}

TEST(Manual, NamesWhatTheAgentShowsAsItShowsIt) {
    const std::string text = Readable(ReadText(AW_HELP_SOURCE));
    ASSERT_FALSE(text.empty());
    std::vector<std::string> shown;
    for (UINT id :
         {kStrAgentCountdownTitle, kStrAgentDoNotShutdown, kStrAgentHide, kStrAgentPopupTitle,
          kStrAgentLogTitle, kStrAgentClearAll, kStrAgentClose, kStrAgentMenuMonitor,
          kStrAgentMenuEvents, kStrAgentMenuHelp, kStrAgentMenuAbout, kStrAgentMenuQuit,
          kStrAgentMenuButton, kStrAgentDatabaseFail, kStrAgentEngineFail}) {
        shown.push_back(Shown(AgentText(id)));
    }
    for (UINT id : {kStrConfirmClearLog, kStrOpenLogError}) {
        shown.push_back(Shown(WarnText(id)));
    }
    shown.push_back("The system will be shut down in");
    shown.push_back(std::string(kHelpFile));
    for (const std::string& words : shown) {
        EXPECT_NE(text.find(words), std::string::npos) << "the manual does not say: " << words;
    }
}

TEST(Manual, EveryLinkInsideItLeadsToAPlaceInIt) {
    const std::string html = ReadText(AW_HELP_SOURCE);
    std::set<std::string> ids;
    const std::regex id("id=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), id); it != std::sregex_iterator();
         ++it) {
        ids.insert((*it)[1]);
    }
    const std::regex link("href=\"#([^\"]+)\"");
    int links = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link);
         it != std::sregex_iterator(); ++it, ++links) {
        EXPECT_TRUE(ids.count((*it)[1]) == 1) << "#" << (*it)[1];
    }
    EXPECT_GT(links, 5);
}

}  // namespace
