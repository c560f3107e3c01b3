// Guards the reference page of the settings file: every key of the table
// has a meaning to print, the page lists each key with its type, allowed
// values and default, and it reads under man without a warning from groff.
#include "ovapi/settingsreference.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ovapi/settingtexts.h"
#include "support/tempdir.h"

namespace {

std::string Output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

// The man page's way of writing a text: '-' as "\-".
std::string Escaped(std::string text) {
    for (std::size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2) {
        text.replace(at, 1, "\\-");
    }
    return text;
}

TEST(SettingsReference, EveryKeyHasAMeaning) {
    for (const SettingRow* row : SettingsWithoutMeaning()) {
        ADD_FAILURE() << "[" << row->section << "] " << row->key
                      << " has no .Means(...) in the settings table";
    }
}

TEST(SettingsReference, ThePageListsEveryKeyWithWhatItAllowsAndItsDefault) {
    const std::string page = SettingsReferencePage("2027-01-01", "1.2.3");
    EXPECT_EQ(page.rfind(".TH \"AMPWARDEN.INI\" \"5\" \"2027-01-01\" \"Ampwarden 1.2.3\"", 0), 0u);
    for (const SettingRow& row : SettingsTable()) {
        SCOPED_TRACE(row.key);
        const std::string key =
            (row.flags & kSettingNumberedKey) ? row.key + std::string("n") : std::string(row.key);
        // A key is looked for in its own section: [MQTT] and [NETWORK] both
        // have a listen, [WARNING] and [MQTT] a cafile.
        const std::size_t section = page.find(".SH [" + std::string(row.section) + "]");
        const std::size_t at =
            page.find(".TP\n.B " + Escaped(key) + "\n", section == std::string::npos ? 0 : section);
        ASSERT_NE(at, std::string::npos);
        const std::string entry = page.substr(at, page.find(".TP", at + 1) - at);
        EXPECT_NE(entry.find(Escaped(SettingAllowedText(row))), std::string::npos) << entry;
        const std::string fallback = SettingFallbackText(row);
        EXPECT_NE(entry.find("Default " + Escaped(fallback.empty() ? "empty" : fallback)),
                  std::string::npos)
            << entry;
    }
    EXPECT_NE(page.find(".SH [NETWORK]"), std::string::npos);
    EXPECT_NE(page.find(".SH [PORTS]"), std::string::npos);
}

TEST(SettingsReference, ReadsUnderManWithoutWarnings) {
    if (access("/usr/bin/man", X_OK) != 0 || access("/usr/bin/groff", X_OK) != 0) {
        GTEST_SKIP() << "man or groff is not installed (man-db, groff-base)";
    }
    TempDir tmp("settingsman");
    const std::string file = tmp.file("ampwarden.ini.5");
    WriteText(file, SettingsReferencePage("2027-01-01", "1.2.3"));
    EXPECT_EQ(Output("groff -man -ww -z -Tutf8 '" + file + "' 2>&1"), "");
    const std::string shown = Output("MANWIDTH=80 man -l '" + file + "' 2>&1");
    EXPECT_NE(shown.find("isacfaildelaytime"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Integer, 1 to 999 minutes. Default 2, written to a new file."),
              std::string::npos)
        << shown;
}

}  // namespace
