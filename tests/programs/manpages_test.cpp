// Guards that every program the build installs has its manual page, with
// the exit status an admin scripts against: a program added without one
// fails here rather than reaching a package without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/tempdir.h"

namespace {

TEST(ManPages, EveryInstalledProgramHasOneWithItsExitStatus) {
    std::istringstream programs(AW_INSTALLED);
    std::string program;
    int checked = 0;
    while (std::getline(programs, program, ';')) {
        std::string page;
        for (const char* section : {"1", "8"}) {
            const std::string path = std::string(AW_MAN_DIR) + "/" + program + "." + section;
            if (std::filesystem::exists(path)) {
                page = ReadText(path);
            }
        }
        ASSERT_FALSE(page.empty()) << program << " has no manual page in " << AW_MAN_DIR;
        EXPECT_NE(page.find("\n.SH NAME\n" + program + " \\- "), std::string::npos) << program;
        EXPECT_NE(page.find("\n.SH EXIT STATUS\n"), std::string::npos) << program;
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

}  // namespace
