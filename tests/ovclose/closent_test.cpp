// Guards the closent program where there is nothing to close (no X11: a
// server, a Wayland session without Xwayland, a display that cannot be
// opened): it records nothing and reports that it finished, as the shutdown
// sequence expects; and a second run while one is under way changes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ovapi/runmarker.h"
#include "ovclose/closereportreader.h"
#include "ovclose/ovcloser.h"
#include "support/tempdir.h"

extern char** environ;

namespace {

class ClosentTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_namespace = UseOwnNamespace("closent_");
        ASSERT_TRUE(m_home.ok());
    }

    // Runs closent with this test's program directory and namespace, no
    // display variables but those given; its exit status, or -1.
    int Run(const std::vector<std::string>& display) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.insert(env.end(), display.begin(), display.end());
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            char* argv[] = {const_cast<char*>(CLOSENT_PATH), const_cast<char*>("AwService"),
                            nullptr};
            execve(CLOSENT_PATH, argv, envp.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Report() const { return m_home.file("CLOSEAPP.ini"); }

    ProgramHome m_home{"closent"};
    std::string m_namespace;
};

TEST_F(ClosentTest, WithoutX11ItRecordsNothingAndFinishes) {
    const std::vector<std::vector<std::string>> settings = {
        {},                             // a server: no display at all
        {"WAYLAND_DISPLAY=wayland-0"},  // Wayland without Xwayland
        {"DISPLAY=:59999"},             // a display nobody serves
        {"DISPLAY=:59999", "WAYLAND_DISPLAY=wayland-0"},
    };
    for (const std::vector<std::string>& display : settings) {
        SCOPED_TRACE(display.empty() ? "no display" : display.front());
        WriteText(Report(), "[Main]\nAppNumber=3\nApp1=Old\n");
        ASSERT_EQ(Run(display), 0);
        EXPECT_EQ(ReadText(Report()), "[Main]\nAppNumber=0\nShowMsg=1\n[CloseOK]\nCloseOK=1\n");
    }
}

TEST_F(ClosentTest, SecondRunChangesNothing) {
    CRunMarker running;
    ASSERT_EQ(running.Create(COvCloser::MarkerName()), 1);
    WriteText(Report(), "[Main]\nAppNumber=0\nShowMsg=1\n");
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(ReadText(Report()), "[Main]\nAppNumber=0\nShowMsg=1\n");
    running.Release();
    EXPECT_EQ(Run({}), 0);
    EXPECT_TRUE(ReadCloseReport(Report()).finished);
}

}  // namespace
