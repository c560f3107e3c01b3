// Guards the watch log: thresholds and outputs per module, the time-stamped
// file lines, the settings table shared by the processes of one program and
// its lifetime (never one of another account, and never silenced by what
// another account planted under its name), the 51st module, hexadecimal
// dumps, the message cut, the error block, and numbers written with '.' under
// a comma-decimal locale.
#include "ovapi/watch.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ovapi/processpath.h"
#include "support/commalocale.h"
#include "support/stranger.h"
#include "support/tempdir.h"

namespace {

constexpr const char* kChildModule = "AW_CHILD_MODULE";

// Every run of this binary gets its own table, so that two builds of the same
// test running at once never share settings; the children set their own.
const bool kOwnNamespace = [] {
    if (std::getenv(kChildModule) == nullptr) {
        const char* ns = std::getenv("AMPWARDEN_NAMESPACE");
        std::string own =
            std::string(ns == nullptr ? "t_ovapi_watch_" : ns) + std::to_string(getpid()) + "_";
        setenv("AMPWARDEN_NAMESPACE", own.c_str(), 1);
    }
    return true;
}();

std::string TableName(const std::string& ns) {
    return "/" + ns + "OvDebug_" + ProgramBaseName();
}

// The tables of this run's namespaces are private to it: remove them at the
// end rather than leave one object per run behind.
class RemoveTables : public ::testing::Environment {
public:
    void TearDown() override {
        if (std::getenv(kChildModule) == nullptr) {
            std::string ns = std::getenv("AMPWARDEN_NAMESPACE");
            shm_unlink(TableName(ns).c_str());
            shm_unlink(TableName(ns + "shared_").c_str());
        }
    }
};
const auto* const kRemoveTables = ::testing::AddGlobalTestEnvironment(new RemoveTables);

// Collects what is written to standard error between Start and Stop.
class StderrCapture {
public:
    StderrCapture() : file_(dir_.file("stderr")) {
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { Stop(); }
    std::string Stop() {
        if (saved_ >= 0) {
            fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
        return ReadText(file_);
    }

private:
    TempDir dir_{"ovapi"};
    std::string file_;
    int saved_ = -1;
};

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("AMPWARDEN_HOME", home_.path().c_str(), 1); }
    void TearDown() override { unsetenv("AMPWARDEN_HOME"); }

    std::string Ini() const { return home_.file(ProgramBaseName() + "_OvDebug.ini"); }
    void SetIni(const std::string& text) const { WriteText(Ini(), text); }

    TempDir home_{"ovapi"};
    TempDir outside_{"ovapi_out"};
};

std::string Capture(const std::string& module, int level, const std::string& text) {
    StderrCapture capture;
    InitWatch(module.c_str(), level);
    Watch("%s", text.c_str());
    return capture.Stop();
}

TEST_F(WatchTest, ThresholdDecidesWhatReachesStandardError) {
    SetIni("[Levels.dll]\nLEVEL=200\n[Empty.dll]\nLEVEL=\n");
    struct Case {
        const char* module;
        int level;
        bool written;
    } cases[] = {
        {"NoSection.dll", 400, true}, {"NoSection.dll", 300, false}, {"NoSection.dll", 0, false},
        {"Levels.dll", 200, true},    {"Levels.dll", 199, false},    {"Empty.dll", 400, true},
        {"Empty.dll", 399, false},
    };
    for (const Case& c : cases) {
        std::string text = std::string(c.module) + " at " + std::to_string(c.level) + "\n";
        EXPECT_EQ(Capture(c.module, c.level, text), c.written ? text : "") << text;
    }
    // The table matches names with case: another spelling is another entry,
    // read from the file as it is now, while the stored one keeps its value.
    SetIni("[Levels.dll]\nLEVEL=500\n");
    EXPECT_EQ(Capture("Levels.dll", 200, "stored\n"), "stored\n");
    EXPECT_EQ(Capture("LEVELS.DLL", 400, "other spelling\n"), "");
}

TEST_F(WatchTest, WantedIsFalseOnlyForALevelTheStoredThresholdDrops) {
    // A caller may skip building a detail message, but only once the
    // module's threshold is known; whatever is wanted is written as before.
    SetIni("[Wanted.dll]\nLEVEL=300\n");
    static const char kModule[] = "Wanted.dll";
    EXPECT_TRUE(WatchWanted(kModule, 100)) << "threshold not known yet";
    {
        StderrCapture capture;
        InitWatch(kModule, 300);
        Watch("known now\n");
        EXPECT_EQ(capture.Stop(), "known now\n");
    }
    EXPECT_FALSE(WatchWanted(kModule, 100));
    EXPECT_FALSE(WatchWanted(kModule, 299));
    EXPECT_TRUE(WatchWanted(kModule, 300));
    EXPECT_TRUE(WatchWanted("Unseen.dll", 0));
    EXPECT_TRUE(WatchWanted(nullptr, 0));
    EXPECT_EQ(Capture(kModule, 299, "dropped\n"), "");
}

TEST_F(WatchTest, NullModuleKeepsTheLastModuleAndLevel) {
    StderrCapture capture;
    EXPECT_EQ(InitWatch("Keep.dll", 400), 1);
    Watch("first\n");
    EXPECT_EQ(InitWatch(nullptr, 100), 0);
    Watch("second %d\n", 2);
    EXPECT_EQ(capture.Stop(), "first\nsecond 2\n");
}

TEST_F(WatchTest, NumbersReadTheSameInEveryLocale) {
    CommaDecimalLocale german;
    AW_ASSERT_COMMA_LOCALE(german);
    StderrCapture capture;
    InitWatch("Locale.dll", 400);
    Watch("battery %.1f V, load %g %%\n", 13.8, 2.5);
    EXPECT_EQ(capture.Stop(), "battery 13.8 V, load 2.5 %\n");
}

TEST_F(WatchTest, FileGetsMessagesAsTheyStandAndStandardErrorOneLineEach) {
    // The file keeps the messages' own line breaks; the journal splits
    // standard error at line ends, so there each message is one line.
    std::string log = home_.file("file.log");
    SetIni("[File.dll]\nLEVEL=100\nFILE_NAME=" + log + "\n");
    StderrCapture capture;
    InitWatch("File.dll", 100);
    Watch("no break ");
    InitWatch("File.dll", 400);
    Watch("value %d\n", 7);
    InitWatch("File.dll", 99);
    Watch("below\n");
    InitWatch("File.dll", 400);
    Watch("*****2*****\n\r");
    InitWatch("File.dll", 400);
    Watch("\n");
    InitWatch("File.dll", 400);
    Watch("two\r\nrows\n");
    EXPECT_EQ(capture.Stop(), "no break \nvalue 7\n*****2*****\ntwo\nrows\n");
    std::string stamp = R"(\[\d{4}-\d\d-\d\d,\d\d:\d\d:\d\d\]:)";
    EXPECT_TRUE(std::regex_match(
        ReadText(log), std::regex(stamp + "no break " + stamp + "value 7\n" + stamp +
                                  "\\*{5}2\\*{5}\n\r" + stamp + "\n" + stamp + "two\r\nrows\n")))
        << ReadText(log);
}

TEST_F(WatchTest, ProcessesAppendingToOneFileKeepTheirLinesWhole) {
    std::string log = home_.file("shared.log");
    SetIni("[Append.dll]\nLEVEL=100\nFILE_NAME=" + log + "\n");
    constexpr int kLines = 100;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        if (writers[w] == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            // Longer than any stdio buffer, so a split write would show.
            std::string body(9000, static_cast<char>('a' + w));
            for (int i = 0; i < kLines; ++i) {
                InitWatch("Append.dll", 100);
                Watch("%s\n", body.c_str());
            }
            _exit(0);
        }
    }
    for (pid_t pid : writers) {
        waitpid(pid, nullptr, 0);
    }
    std::string text = ReadText(log);
    std::regex line(R"(\[[^\]]*\]:(a{9000}|b{9000})\n)");
    int whole = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it) {
        ++whole;
    }
    EXPECT_EQ(whole, 2 * kLines);
    EXPECT_EQ(text.size(), static_cast<size_t>(2 * kLines) * (9000 + 23));
}

TEST_F(WatchTest, UnopenableLogFileLosesOnlyTheFileOutput) {
    SetIni("[BadFile.dll]\nLEVEL=100\nFILE_NAME=" + home_.file("missing/dir/x.log") + "\n");
    EXPECT_EQ(Capture("BadFile.dll", 100, "kept\n"), "kept\n");
}

// Where FILE_NAME may point: inside the program directory's tree or the log
// directory (where the program directory's result log links to), reached
// through no link; anywhere else it is refused, once, with a line saying
// why, and no file is made there.
struct PlaceCase {
    const char* module;
    // FILE_NAME for the program directory home and a directory out of it.
    std::function<std::string(const std::string& home, const std::string& out)> name;
    // The file that receives the lines, "" when refused.
    std::function<std::string(const std::string& home, const std::string& out)> written;
    const char* why;  // a word of the refusal line
};

class WatchPlaceTest : public WatchTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(WatchPlaceTest, LogFilesStayInTheProgramAndLogDirectories) {
    const PlaceCase& c = GetParam();
    const std::string home = home_.path();
    const std::string out = outside_.path();
    // The package's layout: the result log is a link into the log directory.
    ASSERT_EQ(mkdir((out + "/log").c_str(), 0770), 0);
    ASSERT_EQ(symlink((out + "/log/Ampwarden.log").c_str(), home_.file("Ampwarden.log").c_str()),
              0);
    ASSERT_EQ(symlink(out.c_str(), home_.file("away").c_str()), 0);
    ASSERT_EQ(mkdir(home_.file("sub").c_str(), 0755), 0);
    WriteText(out + "/target", "untouched\n");
    ASSERT_EQ(symlink((out + "/target").c_str(), home_.file("link.log").c_str()), 0);
    SetIni(std::string("[") + c.module + "]\nLEVEL=100\nFILE_NAME=" + c.name(home, out) + "\n");

    StderrCapture capture;
    for (int i = 0; i < 2; ++i) {
        InitWatch(c.module, 100);
        Watch("line %d\n", i);
    }
    const std::string said = capture.Stop();
    const std::string written = c.written(home, out);
    if (written.empty()) {
        EXPECT_EQ(said.find(std::string(c.module) + ": FILE_NAME "), 0u) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_EQ(said.find("refused"), said.rfind("refused")) << "said once: " << said;
    } else {
        EXPECT_EQ(said, "line 0\nline 1\n");
        EXPECT_EQ(std::regex_replace(ReadText(written), std::regex(R"(\[[^\]]*\]:)"), ""),
                  "line 0\nline 1\n");
    }
    EXPECT_EQ(ReadText(out + "/target"), "untouched\n");
    EXPECT_FALSE(FileExists(out + "/x.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Places, WatchPlaceTest,
    ::testing::Values(PlaceCase{"InHome.dll", [](auto h, auto) { return h + "/in.log"; },
                                [](auto h, auto) { return h + "/in.log"; }, ""},
                      PlaceCase{"Relative.dll",
                                [](auto, auto) { return std::string("sub/rel.log"); },
                                [](auto h, auto) { return h + "/sub/rel.log"; }, ""},
                      PlaceCase{"LogDirectory.dll", [](auto, auto o) { return o + "/log/x.log"; },
                                [](auto, auto o) { return o + "/log/x.log"; }, ""},
                      PlaceCase{"Outside.dll", [](auto, auto o) { return o + "/x.log"; },
                                [](auto, auto) { return std::string(); }, "lies in"},
                      PlaceCase{"UpAndOut.dll",
                                [](auto h, auto o) {
                                    return h + "/sub/../.." + o.substr(o.rfind('/')) + "/x.log";
                                },
                                [](auto, auto) { return std::string(); }, "lies in"},
                      PlaceCase{"ThroughALink.dll", [](auto h, auto) { return h + "/away/x.log"; },
                                [](auto, auto) { return std::string(); }, "lies in"},
                      PlaceCase{"LinkAsTheFile.dll", [](auto h, auto) { return h + "/link.log"; },
                                [](auto, auto) { return std::string(); }, "not a plain file"}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) {
        std::string name = info.param.module;
        return name.substr(0, name.find('.'));
    });

// The settings file beside the settings is one that members of the access
// group may write. One of them plants it, naming a file in a directory of
// root's alone: the service (root) writes nothing there.
TEST_F(WatchTest, AMemberCannotMakeRootWriteOutsideTheLogDirectories) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    constexpr gid_t kGroup = 4243;
    ASSERT_EQ(chown(home_.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(home_.path().c_str(), 02770), 0);
    const std::string target = outside_.file("root-only.log");
    const std::string ini = Ini();
    Stranger member(
        [&]() -> std::string {
            std::ofstream(ini) << "[Planted.dll]\nLEVEL=100\nFILE_NAME=" << target << "\n";
            return FileExists(ini) ? "" : "cannot write";
        },
        {kGroup});
    ASSERT_EQ(member.said(), "");
    const std::string said = Capture("Planted.dll", 400, "as root\n");
    EXPECT_FALSE(FileExists(target));
    EXPECT_NE(said.find("Planted.dll: FILE_NAME " + target + " refused"), std::string::npos)
        << said;
    EXPECT_NE(said.find("as root\n"), std::string::npos) << said;
}

// The place is judged when the settings are read; a directory on the way
// that someone swaps for a link afterwards leads nowhere.
TEST_F(WatchTest, ADirectorySwappedForALinkAfterTheCheckLeadsNowhere) {
    ASSERT_EQ(mkdir(home_.file("sub").c_str(), 0755), 0);
    SetIni("[Swapped.dll]\nLEVEL=100\nFILE_NAME=" + home_.file("sub/x.log") + "\n");
    Capture("Swapped.dll", 400, "checked\n");
    ASSERT_TRUE(FileExists(home_.file("sub/x.log")));
    ASSERT_EQ(rename(home_.file("sub").c_str(), home_.file("old").c_str()), 0);
    ASSERT_EQ(symlink(outside_.path().c_str(), home_.file("sub").c_str()), 0);
    EXPECT_EQ(Capture("Swapped.dll", 400, "after the swap\n"), "after the swap\n");
    EXPECT_FALSE(FileExists(outside_.file("x.log")));
}

// A FIFO under the name blocks an ordinary open until someone reads it, and
// the open is made under the process's log lock: the message must go on to
// standard error, and the next messages too, without the file.
TEST_F(WatchTest, AFifoAsTheLogFileHoldsUpNoThread) {
    // The FIFO comes after the settings were read, in a directory that was
    // not there then, so that only the open itself can catch it.
    const std::string fifo = home_.file("later/pipe.log");
    SetIni("[Fifo.dll]\nLEVEL=100\nFILE_NAME=" + fifo + "\n");
    EXPECT_EQ(Capture("Fifo.dll", 100, "before\n"), "before\n");
    ASSERT_EQ(mkdir(home_.file("later").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string err = home_.file("fifo.err");
    pid_t child = fork();
    if (child == 0) {
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        std::thread other([] {
            InitWatch("Fifo.dll", 400);
            Watch("other thread\n");
        });
        InitWatch("Fifo.dll", 400);
        Watch("into the fifo\n");
        other.join();
        _exit(0);
    }
    int status = -1;
    for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "logging hung on the FIFO";
    }
    const std::string said = ReadText(err);
    EXPECT_NE(said.find("into the fifo\n"), std::string::npos) << said;
    EXPECT_NE(said.find("other thread\n"), std::string::npos) << said;
}

// A message whose own wording is not English: the log file keeps it as the
// system words it, the journal gets the admin's words; each as it stands.
TEST_F(WatchTest, TwoTextsGoEachToItsOwnOutput) {
    const std::string log = home_.file("texts.log");
    SetIni("[Texts.dll]\nLEVEL=300\nFILE_NAME=" + log + "\n");
    StderrCapture capture;
    InitWatch("Texts.dll", 300);
    WatchTexts("数据库打开出错!\r\n错误信息:%s", "the database cannot be opened: %s");
    InitWatch("Texts.dll", 200);
    WatchTexts("below", "below");
    EXPECT_EQ(capture.Stop(), "the database cannot be opened: %s\n");
    EXPECT_TRUE(
        std::regex_match(ReadText(log), std::regex(R"(\[[^\]]*\]:数据库打开出错!\r\n错误信息:%s)")))
        << ReadText(log);
}

TEST_F(WatchTest, LockSpansFromInitWatchToWatch) {
    StderrCapture capture;
    InitWatch("Lock.dll", 400);
    std::thread other([] {
        InitWatch("Other.dll", 400);
        Watch("other\n");
    });
    // A deliberate wait: the other thread comes to the held lock (the order
    // holds without it, but then nothing contends).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The same thread may nest pairs: the lock is recursive.
    InitWatch("Nested.dll", 400);
    Watch("nested\n");
    Watch("mine\n");
    other.join();
    EXPECT_EQ(capture.Stop(), "nested\nmine\nother\n");
}

TEST_F(WatchTest, FiftyFirstModuleIsReadFromTheFileEveryTime) {
    // Fifty new names fill the table whatever earlier tests stored.
    std::string ini;
    for (int i = 0; i < 50; ++i) {
        ini += "[Fill" + std::to_string(i) + "]\nLEVEL=400\n";
    }
    SetIni(ini + "[Late.dll]\nLEVEL=100\n[Stored.dll]\nLEVEL=100\n");
    EXPECT_EQ(Capture("Stored.dll", 100, "s\n"), "s\n");
    for (int i = 0; i < 50; ++i) {
        Capture("Fill" + std::to_string(i), 400, "");
    }
    EXPECT_EQ(Capture("Late.dll", 100, "late\n"), "late\n");
    SetIni("[Late.dll]\nLEVEL=500\n[Stored.dll]\nLEVEL=500\n");
    EXPECT_EQ(Capture("Late.dll", 400, "late again\n"), "");
    EXPECT_EQ(Capture("Stored.dll", 100, "stored\n"), "stored\n");
}

TEST_F(WatchTest, LongMessageIsCut) {
    std::string log = home_.file("long.log");
    SetIni("[Long.dll]\nFILE_NAME=" + log + "\n");
    std::string text(70000, 'x');
    EXPECT_EQ(Capture("Long.dll", 400, text), std::string(65535, 'x') + "\n");
    std::string line = ReadText(log);
    ASSERT_GT(line.size(), 65535u);
    EXPECT_EQ(line.substr(line.size() - 65536), ":" + std::string(65535, 'x'));
}

TEST_F(WatchTest, ErrorBlockWritesThreeMessages) {
    StderrCapture capture;
    WatchErrorBlock("Err.dll", "src/x/y.cpp", 42, "pThis != NULL");
    EXPECT_FALSE(OV_CHECK("Err.dll", 1 + 1 == 3));
    EXPECT_TRUE(OV_CHECK("Err.dll", 1 + 1 == 2));
    std::string out = capture.Stop();
    std::string block =
        "-----WATCH_ERROR_BEGIN-----\nsrc/x/y.cpp(42):pThis != NULL\n"
        "-----WATCH_ERROR_END-----\n";
    EXPECT_EQ(out.substr(0, block.size()), block);
    EXPECT_TRUE(
        std::regex_match(out.substr(block.size()),
                         std::regex("-----WATCH_ERROR_BEGIN-----\n.*watch_test\\.cpp\\(\\d+\\):"
                                    "1 \\+ 1 == 3\n-----WATCH_ERROR_END-----\n")))
        << out;
}

std::string Dump(const std::vector<BYTE>& data) {
    StderrCapture capture;
    InitWatch("Dump.dll", 400);
    Watch(data.data(), static_cast<int>(data.size()), nullptr);
    return capture.Stop();
}

std::string Header(const void* p, const char* length) {
    char address[32];
    std::snprintf(address, sizeof(address), "%p", p);
    return std::string("[buf_begin:[") + address + ":" + length + "]" + std::string(30, '-') + "\n";
}

const std::string kTrailer = "[buf_end]" + std::string(32, '-') + "\n";
const std::string kBlankRow = std::string(48, ' ') + "; \n";

TEST_F(WatchTest, HexDumpRowsAndBlankRowAtMultiplesOfSixteen) {
    std::vector<BYTE> sixteen = {'H',  'e',  'l',  'l', 'o', '%', 'd',  0x00,
                                 0x7F, 0x80, 0xFF, ' ', '~', '!', '\n', 'A'};
    std::string full =
        "00000000h: 48 65 6C 6C 6F 25 64 00 7F 80 FF 20 7E 21 0A 41; Hello%d.... ~!.A\n";
    std::vector<BYTE> seventeen = sixteen;
    seventeen.push_back('Z');
    std::vector<BYTE> none;
    none.reserve(1);

    EXPECT_EQ(Dump(sixteen),
              Header(sixteen.data(), "      16") + full + "00000010h:" + kBlankRow + kTrailer);
    EXPECT_EQ(Dump(seventeen), Header(seventeen.data(), "      17") + full + "00000010h: 5A" +
                                   std::string(45, ' ') + "; Z\n" + kTrailer);
    EXPECT_EQ(Dump(none), Header(none.data(), "       0") + "00000000h:" + kBlankRow + kTrailer);
}

// --- processes of one program sharing the table -------------------------

// Runs in a child started by RunChild: writes one message, then, when asked
// to hold, marks itself ready and stays alive until its standard input ends.
TEST(WatchChild, DISABLED_Write) {
    InitWatch(std::getenv(kChildModule), std::atoi(std::getenv("AW_CHILD_LEVEL")));
    Watch("%s", std::getenv("AW_CHILD_TEXT"));
    if (const char* ready = std::getenv("AW_CHILD_HOLD")) {
        WriteText(ready, "ready");
        char c;
        while (read(STDIN_FILENO, &c, 1) > 0) {
        }
    }
}

struct Child {
    pid_t pid = -1;
    int hold = -1;  // write end of the child's standard input
};

// The child runs as uid (and gid) when one is given, as a program of that
// account would.
Child StartChild(const std::string& ns, const std::string& module, int level,
                 const std::string& text, const std::string& errFile,
                 const std::string& readyFile = "", uid_t uid = 0) {
    int in[2];
    if (pipe(in) != 0) {
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        setenv("AMPWARDEN_NAMESPACE", ns.c_str(), 1);
        setenv(kChildModule, module.c_str(), 1);
        setenv("AW_CHILD_LEVEL", std::to_string(level).c_str(), 1);
        setenv("AW_CHILD_TEXT", text.c_str(), 1);
        if (!readyFile.empty()) {
            setenv("AW_CHILD_HOLD", readyFile.c_str(), 1);
        }
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        close(in[1]);
        int out = open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(err, STDERR_FILENO);
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
                         setresuid(uid, uid, uid) != 0)) {
            _exit(126);
        }
        execl("/proc/self/exe", "watch_child", "--gtest_filter=WatchChild.DISABLED_Write",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    Child child{pid, in[1]};
    if (!readyFile.empty()) {
        for (int i = 0; i < 1000 && !FileExists(readyFile); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return child;
}

int Finish(Child child, bool kill = false) {
    if (kill) {
        ::kill(child.pid, SIGKILL);
    }
    close(child.hold);
    int status = 0;
    waitpid(child.pid, &status, 0);
    return status;
}

int RunChild(const std::string& ns, const std::string& module, int level, const std::string& text,
             const std::string& errFile, uid_t uid = 0) {
    return Finish(StartChild(ns, module, level, text, errFile, "", uid));
}

TEST_F(WatchTest, ProcessesOfOneProgramShareTheTableWhileOneRuns) {
    std::string ns = std::string(std::getenv("AMPWARDEN_NAMESPACE")) + "shared_";
    std::string first = home_.file("first.log");
    std::string second = home_.file("second.log");
    std::string err = home_.file("children.err");
    SetIni("[Shared.dll]\nLEVEL=100\nFILE_NAME=" + first + "\n");

    Child holder = StartChild(ns, "Shared.dll", 100, "one\n", err, home_.file("ready"));
    ASSERT_TRUE(FileExists(home_.file("ready")));
    SetIni("[Shared.dll]\nLEVEL=400\nFILE_NAME=" + second + "\n");
    EXPECT_EQ(RunChild(ns, "Shared.dll", 100, "two\n", err), 0);
    // A crash of the last process must not pin the old settings.
    Finish(holder, true);
    EXPECT_EQ(RunChild(ns, "Shared.dll", 100, "three\n", err), 0);
    EXPECT_EQ(RunChild(ns, "Shared.dll", 400, "four\n", err), 0);

    std::regex stamp(R"(\[[^\]]*\]:)");
    EXPECT_EQ(std::regex_replace(ReadText(first), stamp, ""), "one\ntwo\n");
    EXPECT_EQ(std::regex_replace(ReadText(second), stamp, ""), "four\n");
    EXPECT_EQ(ReadText(err), "one\ntwo\nfour\n");
}

// A named table outlives its processes unless the last one removes it: every
// test process and every run of a program would leave 12.8 kB of memory that
// only a reboot frees.
TEST_F(WatchTest, TheTableGoesWithTheLastProcessOfItsProgram) {
    std::string ns = std::string(std::getenv("AMPWARDEN_NAMESPACE")) + "lifetime_";
    const std::string object = "/dev/shm" + TableName(ns);
    std::string err = home_.file("children.err");
    SetIni("[Life.dll]\nLEVEL=100\n");

    Child holder = StartChild(ns, "Life.dll", 100, "one\n", err, home_.file("ready"));
    ASSERT_TRUE(FileExists(home_.file("ready")));
    EXPECT_EQ(RunChild(ns, "Life.dll", 100, "two\n", err), 0);
    EXPECT_TRUE(FileExists(object)) << "removed while a process of the program runs";
    EXPECT_EQ(Finish(holder), 0);
    EXPECT_FALSE(FileExists(object));

    // One left by a crash goes at the next normal exit.
    holder = StartChild(ns, "Life.dll", 100, "three\n", err, home_.file("ready again"));
    ASSERT_TRUE(FileExists(home_.file("ready again")));
    Finish(holder, true);
    EXPECT_TRUE(FileExists(object));
    EXPECT_EQ(RunChild(ns, "Life.dll", 100, "four\n", err), 0);
    EXPECT_FALSE(FileExists(object));
    EXPECT_EQ(ReadText(err), "one\ntwo\nthree\nfour\n");
}

// A table that another account made (and holds open, so that it is not
// cleared) could name any file for a module: a service running as root would
// then append its lines wherever that account chose. Such a table is not
// used: root removes it and makes its own.
TEST_F(WatchTest, TableOfAnotherAccountIsNotTrusted) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the table to another account";
    }
    std::string ns = std::string(std::getenv("AMPWARDEN_NAMESPACE")) + "foreign_";
    std::string name = TableName(ns);
    std::string planted = home_.file("planted.log");
    std::string err = home_.file("child.err");
    shm_unlink(name.c_str());
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 50 * 256), 0);
    unsigned char entry[256] = {};
    std::memcpy(entry + 4, planted.c_str(), planted.size() + 1);
    std::memcpy(entry + 204, "Foreign.dll", 12);  // threshold 0
    ASSERT_EQ(pwrite(fd, entry, sizeof(entry), 0), static_cast<ssize_t>(sizeof(entry)));
    ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    struct flock alive {};
    alive.l_type = F_RDLCK;
    alive.l_start = 1;
    alive.l_len = 1;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &alive), 0);

    EXPECT_EQ(RunChild(ns, "Foreign.dll", 100, "detail\n", err), 0);
    EXPECT_EQ(RunChild(ns, "Foreign.dll", 400, "error\n", err), 0);
    EXPECT_FALSE(FileExists(planted));
    EXPECT_EQ(ReadText(err), "error\n");
    close(fd);
    shm_unlink(name.c_str());
}

enum class Squat { kLink, kDirectory, kFifo, kForeignTable };

struct SquatCase {
    const char* name;
    Squat what;
};

class SquattedTableTest : public WatchTest, public ::testing::WithParamInterface<SquatCase> {};

// A stranger plants an object under the table's name (it is known) before
// the program starts. Another ordinary account cannot remove it and keeps a
// table of its own; root takes the name back. The log file gets its lines
// either way, and the stranger's object is never followed.
TEST_P(SquattedTableTest, NeverSilencesTheLogFile) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    const SquatCase& c = GetParam();
    const std::string ns =
        std::string(std::getenv("AMPWARDEN_NAMESPACE")) + "squat_" + c.name + "_";
    const std::string name = TableName(ns);
    const std::string path = "/dev/shm" + name;
    // The stranger's own table, which his link names: it would send the
    // module's lines to his file.
    const std::string lure = "/dev/shm" + TableName(ns + "lure_");
    const std::string lureLog = home_.file("lure.log");
    ASSERT_EQ(chmod(home_.path().c_str(), 0755), 0);
    const uid_t victim = kStrangerUid - 1;
    const std::string victimDir = home_.file("victim");
    ASSERT_EQ(mkdir(victimDir.c_str(), 0755), 0);
    ASSERT_EQ(chown(victimDir.c_str(), victim, victim), 0);
    const std::string log = victimDir + "/squat.log";
    SetIni("[Squat.dll]\nLEVEL=100\nFILE_NAME=" + log + "\n");
    const std::string err = home_.file("child.err");

    Stranger stranger([&]() -> std::string {
        switch (c.what) {
            case Squat::kLink:
            case Squat::kForeignTable: {
                const std::string& table = c.what == Squat::kLink ? lure : path;
                int fd = open(table.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, 50 * 256) != 0) {
                    return "table";
                }
                unsigned char entry[256] = {};
                std::memcpy(entry + 4, lureLog.c_str(), lureLog.size() + 1);
                std::memcpy(entry + 204, "Squat.dll", 10);  // threshold 0
                struct flock alive {};
                alive.l_type = F_RDLCK;
                alive.l_start = 1;
                alive.l_len = 1;
                if (pwrite(fd, entry, sizeof entry, 0) != static_cast<ssize_t>(sizeof entry) ||
                    fcntl(fd, F_OFD_SETLK, &alive) != 0) {
                    return "entry";
                }
                return c.what == Squat::kLink && symlink(lure.c_str(), path.c_str()) != 0
                           ? "symlink"
                           : "";
            }
            case Squat::kDirectory:
                if (mkdir(path.c_str(), 0777) != 0) {
                    return "mkdir";
                }
                WriteText(path + "/inside", "x");
                return "";
            case Squat::kFifo:
                return mkfifo(path.c_str(), 0666) == 0 ? "" : "mkfifo";
        }
        return "?";
    });
    ASSERT_EQ(stranger.said(), "");

    EXPECT_EQ(RunChild(ns, "Squat.dll", 100, "as another user\n", err, victim), 0);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << "an ordinary account cannot take the name";
    EXPECT_NE(st.st_uid, victim);

    EXPECT_EQ(RunChild(ns, "Squat.dll", 100, "as root\n", err), 0);
    // Root took the name back; its table went with its last process.
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "the stranger's object is still there";

    std::regex stamp(R"(\[[^\]]*\]:)");
    EXPECT_EQ(std::regex_replace(ReadText(log), stamp, ""), "as another user\nas root\n");
    EXPECT_FALSE(FileExists(lureLog));
    stranger.Leave();
    unlink(lure.c_str());
    shm_unlink(name.c_str());
}

INSTANTIATE_TEST_SUITE_P(Objects, SquattedTableTest,
                         ::testing::Values(SquatCase{"Link", Squat::kLink},
                                           SquatCase{"Directory", Squat::kDirectory},
                                           SquatCase{"Fifo", Squat::kFifo},
                                           SquatCase{"ForeignTable", Squat::kForeignTable}),
                         [](const ::testing::TestParamInfo<SquatCase>& info) {
                             return info.param.name;
                         });

TEST_F(WatchTest, WithoutTableErrorsStillReachStandardError) {
    // No shared-memory object can have a name this long.
    std::string ns(300, 'n');
    std::string log = home_.file("never.log");
    std::string err = home_.file("child.err");
    SetIni("[NoTable.dll]\nLEVEL=100\nFILE_NAME=" + log + "\n");
    EXPECT_EQ(RunChild(ns, "NoTable.dll", 300, "warning\n", err), 0);
    EXPECT_EQ(RunChild(ns, "NoTable.dll", 400, "error\n", err), 0);
    EXPECT_EQ(ReadText(err), "error\n");
    EXPECT_FALSE(FileExists(log));
}

}  // namespace
