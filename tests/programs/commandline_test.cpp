// Guards every program's command line as a shell user meets it: --help
// prints the usage on standard output, --version the build's version, and
// an unknown word, a near miss ("uninstall", "INSTALL", "--hel", a word too
// many) or a missing or bad value is refused with the usage on standard
// error and exit status 2, promptly, without a display, and without acting:
// the private program, runtime and unit directories stay empty (no power
// request recorded, no unit written, no marker taken, no report written)
// and no channel is made.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"

extern char** environ;

namespace {

struct Outcome {
    int status = -1;  // the exit status; -1 killed after the time limit
    std::string out;
    std::string err;
};

// Names in dir (none when it cannot be read), "." and ".." left out.
std::vector<std::string> Entries(const std::string& dir, const std::string& prefix = "") {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name.rfind(prefix, 0) == 0) {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    return names;
}

class ProgramCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.ok());
        m_namespace = UseOwnNamespace("t_cmdline_");
        for (const char* sub : {"home", "run", "root", "io"}) {
            ASSERT_EQ(mkdir(m_dir.file(sub).c_str(), 0700), 0);
        }
    }

    // Runs program with args in the private directories, without a
    // display; killed when it takes longer than 5 s.
    Outcome Run(const std::string& program, const std::vector<std::string>& args,
                bool withoutProc = false) {
        const std::string path = std::string(AW_BIN_DIR) + program;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
                entry.rfind("QT_QPA_PLATFORM=", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("AMPWARDEN_HOME=" + m_dir.file("home"));
        env.push_back("AMPWARDEN_RUNTIME_DIR=" + m_dir.file("run"));
        env.push_back("AMPWARDEN_SYSTEMD_ROOT=" + m_dir.file("root"));
        env.push_back("AMPWARDEN_POWER_BACKEND=record:" + m_dir.file("home/power.txt"));
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const std::string out = m_dir.file("io/out");
        const std::string err = m_dir.file("io/err");
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            // A bare chroot or sandbox: an empty /proc of the child's own.
            if (withoutProc && (unshare(CLONE_NEWNS) != 0 ||
                                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)) {
                _exit(126);
            }
            execve(path.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        Outcome outcome;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        outcome.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadText(out);
        outcome.err = ReadText(err);
        return outcome;
    }

    // Nothing was left behind: no file in the program, runtime or unit
    // directories, no shared-memory object of this test's namespace.
    void ExpectNothingActed(const std::string& what) {
        for (const char* sub : {"home", "run", "root"}) {
            EXPECT_EQ(Entries(m_dir.file(sub)), std::vector<std::string>{}) << what << ": " << sub;
        }
        EXPECT_EQ(Entries("/dev/shm", m_namespace), std::vector<std::string>{}) << what;
        // Also below the namespace's own prefix of a channel segment name.
        for (const std::string& name : Entries("/dev/shm")) {
            EXPECT_EQ(name.find(m_namespace), std::string::npos) << what << ": " << name;
        }
    }

    TempDir m_dir{"cmdline"};
    std::string m_namespace;
};

const char* const kPrograms[] = {"AwService", "AwSevUI", "Ampwarden",   "Powerdown",
                                 "closent",   "appinfo", "SendMsg",     "upssim",
                                 "awdbinit",  "awdemo",  "ampwardenctl"};

// Where the usage of program starts in text ("usage: " or "Usage: ").
std::size_t UsageAt(const std::string& text, const std::string& program) {
    for (const char* head : {"usage: ", "Usage: "}) {
        if (text.rfind(head + program, 0) == 0) {
            return 0;
        }
        if (std::size_t at = text.find("\n" + (head + program)); at != std::string::npos) {
            return at + 1;
        }
    }
    return std::string::npos;
}

TEST_F(ProgramCommandLine, HelpAndVersionAnswerOnStandardOutput) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        for (const char* help : {"--help", "-h"}) {
            const Outcome outcome = Run(program, {help});
            EXPECT_EQ(outcome.status, 0) << help << "\n" << outcome.err;
            EXPECT_EQ(UsageAt(outcome.out, program), 0u) << outcome.out;
            EXPECT_EQ(outcome.out.back(), '\n');
            EXPECT_NE(outcome.out.find("Exit status:"), std::string::npos) << outcome.out;
            EXPECT_EQ(outcome.err, "");
        }
        const Outcome version = Run(program, {"--version"});
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, std::string(program) + " (Ampwarden) " AW_TEST_VERSION "\n" +
                                   AW_TEST_COPYRIGHT "\n");
        EXPECT_EQ(version.err, "");
        ExpectNothingActed(program);
    }
}

// Where /proc is missing the version comes from the file the kernel started.
TEST_F(ProgramCommandLine, TheVersionIsKnownWithoutProc) {
    if (getuid() != 0) {
        GTEST_SKIP() << "an empty /proc of its own needs root";
    }
#if defined(__SANITIZE_ADDRESS__)
    // A sanitizer reads its options and the threads of its leak check from
    // /proc: without it the program's end is the checker's fatal error.
    GTEST_SKIP() << "a sanitizer build needs /proc";
#endif
    const Outcome version = Run("upssim", {"--version"}, true);
    ASSERT_NE(version.status, 126) << "no mount namespace here";
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "upssim (Ampwarden) " AW_TEST_VERSION "\n" AW_TEST_COPYRIGHT "\n");
}

TEST_F(ProgramCommandLine, UnknownWordsAndNearMissesAreRefusedBeforeAnythingActs) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
    };
    const std::string file = m_dir.file("home/made.mdb");
    std::vector<Case> cases;
    for (const char* program : kPrograms) {
        cases.push_back({program, {"--no-such-word"}});
        cases.push_back({program, {"--hel"}});
        cases.push_back({program, {"--help=x"}});
        cases.push_back({program, {"no-such-word"}});
    }
    const Case nearMisses[] = {
        // The service's words are whole and keep their case.
        {"AwService", {"uninstall"}},
        {"AwService", {"INSTALL"}},
        {"AwService", {"Start"}},
        {"AwService", {"install", "extra"}},
        {"AwService", {"status", "start"}},
        {"AwService", {"-services"}},
        {"AwService", {"/?"}},
        // The power-off tool powers off for 0, 1 and 2 alone.
        {"Powerdown", {"x"}},
        {"Powerdown", {"3"}},
        {"Powerdown", {"2abc"}},
        {"Powerdown", {" 2"}},
        {"Powerdown", {"-1"}},
        {"Powerdown", {"2", "2"}},
        {"Powerdown", {"help"}},
        // The closer knows one caller.
        {"closent", {"help"}},
        // The document list shows in a window or as text, not both.
        {"appinfo", {"--show", "--text"}},
        {"closent", {"awservice"}},
        {"closent", {"AwService", "x"}},
        {"SendMsg", {"--channel"}},
        {"SendMsg", {"--chanel", "x"}},
        {"appinfo", {"--shw"}},
        {"appinfo", {"show"}},
        {"appinfo", {"--text", "x"}},
        {"Ampwarden", {"-platform", "offscreen"}},
        {"AwSevUI", {"-session", "x"}},
        {"upssim", {"--time-scale", "abc"}},
        {"upssim", {"--time-scale", "0"}},
        {"upssim", {"--type", "ups"}},
        {"upssim", {"--baud"}},
        {"awdbinit", {}},
        {"awdbinit", {"--sqlite"}},
        {"awdbinit", {"--sqlite", "--help"}},
        {"awdbinit", {"--sqlite", file, "--update", file}},
        {"awdbinit", {"--mysql", "host", "3306", "user"}},
        {"awdbinit", {"--config", "a.ini", "b.ini"}},
        {"awdemo", {}},
        {"awdemo", {"--scenario"}},
        {"awdemo",
         {"--control", "c", "--power", "p", "--log", "l", "--netport", "x", "--scenario"}},
    };
    cases.insert(cases.end(), std::begin(nearMisses), std::end(nearMisses));
    for (const Case& c : cases) {
        std::string shown = c.program;
        for (const std::string& a : c.args) {
            shown += " '" + a + "'";
        }
        SCOPED_TRACE(shown);
        const Outcome outcome = Run(c.program, c.args);
        EXPECT_EQ(outcome.status, 2) << outcome.out << outcome.err;
        EXPECT_EQ(outcome.out, "");
        // One line that says why, then the usage.
        EXPECT_EQ(outcome.err.rfind(std::string(c.program) + ": ", 0), 0u) << outcome.err;
        const std::size_t usage = UsageAt(outcome.err, c.program);
        EXPECT_NE(usage, std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n') + 1, usage) << outcome.err;
        ExpectNothingActed(shown);
    }
}

TEST_F(ProgramCommandLine, TheServiceWithNothingRunningSaysSoAndStartsNothing) {
    struct Case {
        const char* word;
        const char* printed;
    };
    for (const Case& c : {Case{"status", "AwService is not running\n"},
                          Case{"stop", "AwService is not running.\n"}}) {
        SCOPED_TRACE(c.word);
        const Outcome outcome = Run("AwService", {c.word});
        EXPECT_EQ(outcome.status, 3) << outcome.err;
        EXPECT_EQ(outcome.out, c.printed);
        EXPECT_EQ(outcome.err, "");
        ExpectNothingActed(c.word);
    }
}

}  // namespace
