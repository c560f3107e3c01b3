// Guards the program paths: the directory of the executable or the one
// AMPWARDEN_HOME names, the file and module names, and every -1 result.
#include "ovapi/processpath.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string Executable() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path));
    return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

class ProcessPathTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("AMPWARDEN_HOME"); }
};

TEST_F(ProcessPathTest, DirectoryAndNameOfTheExecutable) {
    std::string exe = Executable();
    std::string dir = exe.substr(0, exe.rfind('/') + 1);
    char buffer[PATH_MAX];
    EXPECT_EQ(GetProcessPath(buffer, sizeof(buffer)), static_cast<int>(exe.size()));
    EXPECT_EQ(buffer, dir);
    EXPECT_EQ(GetProcessExeName(buffer, sizeof(buffer)), static_cast<int>(exe.size()));
    EXPECT_EQ(buffer, BaseName(exe));
    EXPECT_EQ(ProgramDirectory(), dir);
    EXPECT_EQ(ProgramFile("ampwarden.ini"), dir + "ampwarden.ini");
    EXPECT_EQ(ProgramBaseName(), "ovapi_processpath_test");
}

TEST_F(ProcessPathTest, HomeReplacesTheDirectory) {
    std::string name = BaseName(Executable());
    for (const char* home : {"/srv/aw", "/srv/aw/"}) {
        setenv("AMPWARDEN_HOME", home, 1);
        std::string full = "/srv/aw/" + name;
        char buffer[PATH_MAX];
        EXPECT_EQ(GetProcessPath(buffer, sizeof(buffer)), static_cast<int>(full.size()));
        EXPECT_STREQ(buffer, "/srv/aw/");
        EXPECT_EQ(GetProcessExeName(buffer, sizeof(buffer)), static_cast<int>(full.size()));
        EXPECT_EQ(buffer, name);
        EXPECT_EQ(ProgramFile("x.ini"), "/srv/aw/x.ini");
        // The exact size rule: the full path's length plus one.
        int exact = static_cast<int>(full.size()) + 1;
        EXPECT_EQ(GetProcessPath(buffer, exact), static_cast<int>(full.size()));
        EXPECT_EQ(GetProcessPath(buffer, exact - 1), -1);
        EXPECT_EQ(GetProcessExeName(buffer, exact - 1), -1);
    }
}

TEST_F(ProcessPathTest, FailuresReturnMinusOne) {
    char buffer[PATH_MAX];
    EXPECT_EQ(GetProcessPath(nullptr, 100), -1);
    EXPECT_EQ(GetProcessPath(buffer, 0), -1);
    EXPECT_EQ(GetProcessPath(buffer, -5), -1);
    EXPECT_EQ(GetProcessExeName(nullptr, 100), -1);
    EXPECT_EQ(GetProcessExeName(buffer, 0), -1);
    // A program directly in "/" has no '/' after the first character.
    setenv("AMPWARDEN_HOME", "/", 1);
    EXPECT_EQ(GetProcessPath(buffer, sizeof(buffer)), -1);
    EXPECT_EQ(GetProcessExeName(buffer, sizeof(buffer)), -1);
    EXPECT_EQ(ProgramDirectory(), "");
    EXPECT_EQ(ProgramFile("x.ini"), "");
}

void LocalFunction() {}

TEST_F(ProcessPathTest, ModuleNames) {
    std::string exe = Executable();
    std::string name = BaseName(exe);
    char buffer[PATH_MAX];
    EXPECT_EQ(GetModuleName(buffer, sizeof(buffer), nullptr), static_cast<int>(name.size()));
    EXPECT_EQ(buffer, name);
    EXPECT_EQ(GetModuleName(buffer, sizeof(buffer), reinterpret_cast<HINSTANCE>(&LocalFunction)),
              static_cast<int>(name.size()));
    EXPECT_EQ(buffer, name);
    EXPECT_EQ(GetModuleName(buffer, sizeof(buffer), reinterpret_cast<HINSTANCE>(&GetProcessPath)),
              static_cast<int>(std::string("libOvAPI.so").size()));
    EXPECT_STREQ(buffer, "libOvAPI.so");

    EXPECT_EQ(GetModuleName(buffer, sizeof(buffer), reinterpret_cast<HINSTANCE>(16)), -1);
    EXPECT_EQ(GetModuleName(nullptr, sizeof(buffer), nullptr), -1);
    EXPECT_EQ(GetModuleName(buffer, exe.size() - 1, nullptr), -1);
    EXPECT_EQ(GetModuleName(buffer, exe.size(), nullptr), static_cast<int>(name.size()));
}

}  // namespace
