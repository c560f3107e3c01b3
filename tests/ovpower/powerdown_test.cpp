// Guards the Powerdown program as the service runs it: a real process whose
// request lands in the recording backend, and a refused request that is
// reported on standard error with a failing exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

class PowerdownTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }

    // Runs Powerdown with args and the given backend setting.
    Outcome Run(const std::vector<std::string>& args, const std::string& backend) {
        std::string errFile = m_dir.file("stderr");
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDERR_FILENO);
            setenv("AMPWARDEN_POWER_BACKEND", backend.c_str(), 1);
            setenv("AMPWARDEN_HOME", m_dir.path().c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(POWERDOWN_PATH));
            for (const auto& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(POWERDOWN_PATH, argv.data());
            _exit(127);
        }
        Outcome outcome;
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.err = ReadText(errFile);
        return outcome;
    }

    TempDir m_dir{"powerdown"};
};

TEST_F(PowerdownTest, EachModeIsRecordedWithTheFlagsOfThisPlatform) {
    std::string file = m_dir.file("power.log");
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"2"}, "poweroff mode=2 flags=13\n"},
        {{}, "poweroff mode=0 flags=9\n"},
        {{"1"}, "poweroff mode=1 flags=25\n"},
        {{"0"}, "poweroff mode=0 flags=9\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        Outcome outcome = Run(c.args, "record:" + file);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err.find("ExitWindowsEx ERROR"), std::string::npos);
        expected += c.line;
    }
    EXPECT_EQ(ReadText(file), expected);
}

TEST_F(PowerdownTest, ARefusedRequestIsReportedAndFails) {
    for (std::string backend :
         {"record:" + m_dir.file("missing/power.log"), std::string("refuse")}) {
        Outcome outcome = Run({"2"}, backend);
        EXPECT_NE(outcome.status, 0) << backend;
        EXPECT_NE(outcome.err.find("ExitWindowsEx ERROR\n"), std::string::npos) << outcome.err;
    }
    EXPECT_FALSE(FileExists(m_dir.file("missing")));
}

}  // namespace
