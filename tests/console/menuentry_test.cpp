// Guards what puts the console in the desktop's menu: installed, the entry
// Ampwarden.desktop starts the installed console and names the icon of our
// own, which the hicolor theme holds at every size the entry may be shown
// at (each picture as large as its folder says) and drawn to scale.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/tempdir.h"

extern char** environ;

namespace {

// Runs an install script into prefix; true when it ended well.
bool Install(const std::string& script, const std::string& prefix) {
    std::vector<std::string> words = {AW_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", script};
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The value of key in the entry's [Desktop Entry] group; "" when absent.
std::string EntryValue(const std::string& entry, const std::string& key) {
    const std::string line = "\n" + key + "=";
    const std::size_t at = entry.find(line);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = at + line.size();
    return entry.substr(start, entry.find('\n', start) - start);
}

// A PNG's width and height from its header; 0, 0 for anything else.
std::pair<int, int> PngSize(const std::string& data) {
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return {0, 0};
    }
    auto number = [&](std::size_t at) {
        return (static_cast<unsigned char>(data[at]) << 24) |
               (static_cast<unsigned char>(data[at + 1]) << 16) |
               (static_cast<unsigned char>(data[at + 2]) << 8) |
               static_cast<unsigned char>(data[at + 3]);
    };
    return {static_cast<int>(number(16)), static_cast<int>(number(20))};
}

TEST(MenuEntry, TheInstalledEntryStartsTheConsoleWithItsOwnIconAtEverySize) {
    TempDir prefix("menu");
    ASSERT_TRUE(prefix.ok());
    ASSERT_TRUE(Install(AW_CONSOLE_INSTALL_SCRIPT, prefix.path()));
    ASSERT_TRUE(Install(AW_DATA_INSTALL_SCRIPT, prefix.path()));

    const std::string entry = ReadText(prefix.file("share/applications/Ampwarden.desktop"));
    ASSERT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
    EXPECT_EQ(EntryValue(entry, "Type"), "Application");
    EXPECT_EQ(EntryValue(entry, "Name"), "Ampwarden");
    EXPECT_EQ(EntryValue(entry, "Terminal"), "false");
    EXPECT_NE(EntryValue(entry, "Categories").find("System;"), std::string::npos);
    // The console where this build installs it; the same program lands in
    // the program directory of any prefix.
    EXPECT_EQ(EntryValue(entry, "Exec"), "\"" AW_CONSOLE_EXEC "\"");
    EXPECT_EQ(access(prefix.file(AW_CONSOLE_IN_PREFIX).c_str(), X_OK), 0);

    const std::string icon = EntryValue(entry, "Icon");
    ASSERT_EQ(icon, "ampwarden");
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const std::string file =
            prefix.file("share/icons/hicolor/" + dir + "/apps/" + icon + ".png");
        EXPECT_EQ(PngSize(ReadText(file)), std::make_pair(size, size)) << file;
    }
    const std::string svg =
        ReadText(prefix.file("share/icons/hicolor/scalable/apps/" + icon + ".svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

}  // namespace
