// Guards the configuration check: a fresh installation passes; each problem
// of a settings file is found with its line and key, and passwords are never
// shown; a database that is missing, not a database or without its event
// names is found; the report's lines and its exit status.
#include "awservice/configcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ovapi/settingstable.h"
#include "ovdb/ovdb.h"
#include "servicedbhome.h"
#include "support/capturedstderr.h"

namespace {

using awtest::CServiceDbHome;

std::string Report(const std::string& settings, int* status) {
    std::FILE* out = std::tmpfile();
    *status = RunConfigurationCheck(out, settings);
    std::rewind(out);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
        text.append(buffer, n);
    }
    std::fclose(out);
    return text;
}

class ConfigCheckTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.ok()); }
    std::string Settings() const { return home_.File("ampwarden.ini"); }

    CServiceDbHome home_{Backend::kSqlite};
};

TEST_F(ConfigCheckTest, AFreshInstallationHasNoProblem) {
    int status = -1;
    // Before the service first ran: no settings file yet.
    EXPECT_EQ(Report(Settings(), &status), Settings() + ": no problems found\n");
    EXPECT_EQ(status, 0);
    ASSERT_EQ(WriteDefaultSettings(Settings()), 1);
    EXPECT_EQ(Report(Settings(), &status), Settings() + ": no problems found\n");
    EXPECT_EQ(status, 0);
}

// Each file holds one problem; the finding names its line and key.
TEST_F(ConfigCheckTest, FindsEachProblemOfTheSettingsFileAtItsLine) {
    struct Case {
        const char* name;
        std::string text;   // appended to a complete default file
        std::string found;  // the finding's key and text, without the file and line
    } cases[] = {
        {"a word for a delay", "[CRISIS]\nisacfaildelaytime=banana\n",
         "[CRISIS] isacfaildelaytime: \"banana\" is not a number (allowed: 1 to 999 minutes); "
         "the service uses the default 2"},
        {"a key with a typo", "[CRISIS]\nisacfaildelaytyme=3\n",
         "[CRISIS] isacfaildelaytyme: no program reads this key, did you mean "
         "isacfaildelaytime?"},
        {"a section nothing reads", "[CRISES]\nislowvolt=1\n",
         "[CRISES]: no program reads this section"},
        {"a key given twice", "[NETWORK]\nmaxclients=5\nMAXCLIENTS=6\n",
         "[NETWORK] MAXCLIENTS: the key is given again: only the one on line "},
        {"a spaced UPS name", "[NETWORK]\nupsname=my ups\n",
         "[NETWORK] upsname: \"my ups\" is not of the form allowed (allowed: at most 255 bytes, "
         "letters, digits, \"_\", \"-\" and \".\" only); the service uses the default empty"},
        {"a relative port device", "[PORTS]\nCOM7=ttyUSB0\n",
         "[PORTS] COM7: \"ttyUSB0\" is not of the form allowed"},
        {"a password too long", "[DATABASE]\npassword=" + std::string(300, 's') + "\n",
         "[DATABASE] password: the value is too long (allowed: at most 255 bytes)"},
        {"a key before any section", "", ""},
    };
    // A file by hand that lacks keys: the service completes it, no problem.
    const std::string base = "; by hand\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.found.empty()) {
            WriteText(Settings(), "stray=1\n" + base);
            const std::vector<CheckFinding> found = CheckSettingsFile(Settings());
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].line, 1);
            EXPECT_EQ(found[0].key, "stray");
            continue;
        }
        WriteText(Settings(), base + c.text);
        const std::vector<CheckFinding> found = CheckSettingsFile(Settings());
        ASSERT_EQ(found.size(), 1u) << (found.empty() ? "" : FindingLine(found[0]));
        // The header for a section, else the last line.
        const int line = found[0].key.back() == ']'
                             ? 2
                             : 1 + static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n'));
        EXPECT_EQ(found[0].line, line);
        EXPECT_EQ(FindingLine(found[0]).rfind(
                      Settings() + ":" + std::to_string(line) + ": " + c.found, 0),
                  0u)
            << FindingLine(found[0]);
        EXPECT_EQ(FindingLine(found[0]).find(std::string(300, 's')), std::string::npos);
    }
}

// Allowed values that leave the computer unprotected are found too.
TEST_F(ConfigCheckTest, FindsSettingsThatLeaveProtectionOff) {
    WriteText(Settings(),
              "[CRISIS]\nislowvolt=0\n[CONFIG]\nlink=2\nnetver=\nisnetcontrol=1\nloadver=\n");
    const std::vector<CheckFinding> found = CheckSettingsFile(Settings());
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].line, 2);
    EXPECT_EQ(found[0].key, "[CRISIS] islowvolt");
    EXPECT_EQ(found[0].text, LowBatteryShutdownOffText());
    EXPECT_EQ(found[1].line, 5);
    EXPECT_EQ(found[2].line, 7);

    // A file that lacks the switch gets it on from the service.
    WriteText(Settings(), "[CRISIS]\nisacfaildelay=1\n");
    EXPECT_TRUE(CheckSettingsFile(Settings()).empty());
}

TEST_F(ConfigCheckTest, FindsADatabaseThatIsMissingBrokenOrWithoutEventNames) {
    ASSERT_EQ(WriteDefaultSettings(Settings()), 1);
    {
        COvDB db;
        ASSERT_EQ(home_.Connect(db), 1);
        ASSERT_EQ(db.ExecuteSQL("delete from t_event_type where et_id=1058"), 1);
    }
    int status = -1;
    std::string report = Report(Settings(), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(report.find(home_.File("gridwarden.mdb") + ": the event catalogue lacks event 1058"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("1 problem found\n"), std::string::npos) << report;

    WriteText(home_.File("gridwarden.mdb"), std::string(4096, '\x5a'));
    {
        CapturedStderr err;  // the reason goes to the watch log
        report = Report(Settings(), &status);
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(report.find(home_.File("gridwarden.mdb") + ": cannot be opened"), std::string::npos)
        << report;

    std::remove(home_.File("gridwarden.mdb").c_str());
    report = Report(Settings(), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(report.find(home_.File("gridwarden.mdb") + ": does not exist"), std::string::npos)
        << report;
}

}  // namespace
