// Guards the program paths: the directory of the executable or the one
// AMPWARDEN_HOME names, the file and module names (also once the program's
// file was replaced while it runs), and every -1 result.
#include "ovapi/processpath.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/tempdir.h"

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

// Runs in a copy of this binary started by the test below: reports its names
// once its file has been replaced.
TEST(ProcessPathChild, DISABLED_NamesAfterReplacement) {
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    (void)!read(STDIN_FILENO, &c, 1);
    char buffer[PATH_MAX];
    int n = GetProcessExeName(buffer, sizeof(buffer));
    std::printf("names:%s|%s|%s|%d\n", buffer, ProgramBaseName().c_str(),
                ProgramDirectory().c_str(), n);
}

// A package upgrade replaces a program's file while the program runs; the
// kernel then reports its path with " (deleted)" appended. The program keeps
// its name, so that it still finds its own watch-log settings.
TEST_F(ProcessPathTest, ProgramReplacedWhileRunningKeepsItsName) {
    TempDir dir("ovapi");
    const std::string copy = dir.file("AwCopy");
    std::filesystem::copy_file("/proc/self/exe", copy);
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    int in[2];
    int out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[1]);
        close(out[0]);
        execl(copy.c_str(), "AwCopy", "--gtest_filter=ProcessPathChild.*",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::string text;
    auto readUntil = [&](const std::string& mark) {
        char chunk[4096];
        ssize_t n;
        while (text.find(mark) == std::string::npos &&
               (n = read(out[0], chunk, sizeof(chunk))) > 0) {
            text.append(chunk, static_cast<size_t>(n));
        }
    };
    readUntil("ready\n");
    WriteText(copy + ".new", "new version");
    ASSERT_EQ(rename((copy + ".new").c_str(), copy.c_str()), 0);
    ASSERT_EQ(write(in[1], "x", 1), 1);
    readUntil("[  PASSED  ]");
    close(in[1]);
    close(out[0]);
    waitpid(pid, nullptr, 0);
    const std::string full = std::to_string(copy.size());
    EXPECT_NE(text.find("names:AwCopy|AwCopy|" + dir.path() + "|" + full + "\n"), std::string::npos)
        << text;
}

}  // namespace
