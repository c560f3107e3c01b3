// Guards what reaches the journal: a watch-log line at or above its
// module's level becomes one entry with the priority of its level and the
// module in AW_MODULE; an internal line keeps its level in the log file but
// reaches the journal only as a detail; a story line is written whatever the
// levels, with AW_EVENT; and a process whose standard error is not the
// journal's stream writes plain lines there instead; the story lines a
// flapping line repeats are damped, and none held comes after a later line. As root the entries are
// read from a journal socket of the test's own (a mount namespace in which
// /run/systemd is the test's), in a child whose standard error is the stream
// JOURNAL_STREAM names. The one-call form of the watch log writes the same
// entries as the pair.
#include "ovapi/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "ovapi/journalsocket.h"
#include "ovapi/processpath.h"
#include "ovapi/watch.h"
#include "support/fakejournal.h"
#include "support/tempdir.h"

namespace {

bool g_privateRun = false;

TEST(JournalPriority, FollowsTheWatchLevels) {
    const std::pair<int, JournalPriority> cases[] = {
        {0, JournalPriority::kDebug},     {100, JournalPriority::kDebug},
        {200, JournalPriority::kInfo},    {250, JournalPriority::kNotice},
        {300, JournalPriority::kWarning}, {399, JournalPriority::kWarning},
        {400, JournalPriority::kError},   {1000, JournalPriority::kError},
    };
    for (const auto& [level, priority] : cases) {
        EXPECT_EQ(JournalPriorityOfLevel(level), priority) << level;
    }
}

// Runs write in a child whose standard error is err (JOURNAL_STREAM naming
// it when native), in program directory home.
void InChild(const ProgramHome& home, const std::string& err, bool native,
             const std::function<void()>& write) {
    const std::string stream = FakeJournal::StreamFor(err);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(err.c_str(), O_WRONLY | O_APPEND);
        dup2(fd, 2);
        if (native) {
            setenv("JOURNAL_STREAM", stream.c_str(), 1);
        } else {
            unsetenv("JOURNAL_STREAM");
        }
        write();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    (void)home;
}

void WriteLines() {
    InitWatch("Test.dll", kWatchError);
    Watch("an error\r\n");
    InitWatch("Test.dll", kWatchWarning);
    Watch("a warning");
    InitWatch("Test.dll", kWatchDetail);
    Watch("a detail below the level");
    InitWatch("Test.dll", kWatchError | kWatchInternal);
    Watch("***1***\n\r");
    JournalStory(JournalPriority::kWarning, "Test.dll", 1058, "event began: %s", "AC Fail");
}

TEST(Journal, EntriesCarryTheLevelsPriorityTheModuleAndTheEvent) {
    if (!g_privateRun) {
        GTEST_SKIP() << "needs root for a journal socket of its own";
    }
    ProgramHome home("journal");
    WriteText(home.file(ProgramBaseName() + "_OvDebug.ini"),
              "[Test.dll]\nLEVEL=300\nFILE_NAME=" + home.file("test.log") + "\n");
    FakeJournal journal;
    ASSERT_TRUE(journal.ok());
    InChild(home, home.file("err.txt"), true, WriteLines);

    ASSERT_FALSE(journal.WaitForMessage("event began", 5000).empty());
    std::vector<std::string> seen;
    for (const JournalEntry& e : journal.Entries()) {
        seen.push_back(e.at("PRIORITY") + " " + e.at("AW_MODULE") + " " +
                       (e.count("AW_EVENT") ? e.at("AW_EVENT") : "-") + " " + e.at("MESSAGE"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3 Test.dll - an error", "4 Test.dll - a warning",
                                              "4 Test.dll 1058 event began: AC Fail"}));
    EXPECT_EQ(ReadText(home.file("err.txt")), "") << "nothing twice on standard error";
    // The file keeps the internal line at its level, as it stands.
    const std::string log = ReadText(home.file("test.log"));
    EXPECT_NE(log.find("]:***1***\n\r"), std::string::npos) << log;
    EXPECT_EQ(log.find("event began"), std::string::npos) << "story lines stay out of the file";
}

TEST(Journal, AnInternalLineReachesTheJournalAsADetailWhenDetailsAreAsked) {
    if (!g_privateRun) {
        GTEST_SKIP() << "needs root for a journal socket of its own";
    }
    ProgramHome home("journal");
    WriteText(home.file(ProgramBaseName() + "_OvDebug.ini"), "[Test.dll]\nLEVEL=100\n");
    FakeJournal journal;
    InChild(home, home.file("err.txt"), true, WriteLines);
    const JournalEntry internal = journal.WaitForMessage("***1***", 5000);
    EXPECT_EQ(internal.count("PRIORITY") ? internal.at("PRIORITY") : "", "7");
    EXPECT_EQ(journal.WaitForMessage("a detail below", 5000).at("PRIORITY"), "7");
}

// The one-call form is the pair: the same priorities, module, internal
// detail and file lines, and the English text of two texts.
void WriteLinesInOneCall() {
    WatchLine("Test.dll", kWatchError, "an %s\r\n", "error");
    WatchLine("Test.dll", kWatchWarning, "a warning");
    WatchLine("Test.dll", kWatchDetail, "a detail %d", 100);
    WatchLine("Test.dll", kWatchError | kWatchInternal, "***1***\n\r");
    WatchLineTexts("Test.dll", kWatchWarning, "数据库打开出错!", "the database %s");
}

TEST(Journal, TheOneCallFormWritesWhatThePairWrites) {
    if (!g_privateRun) {
        GTEST_SKIP() << "needs root for a journal socket of its own";
    }
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"300", {"3 Test.dll an error", "4 Test.dll a warning", "4 Test.dll the database %s"}},
        {"100",
         {"3 Test.dll an error", "4 Test.dll a warning", "7 Test.dll a detail 100",
          "7 Test.dll ***1***", "4 Test.dll the database %s"}},
    };
    for (const auto& [level, expected] : cases) {
        ProgramHome home("journal");
        WriteText(home.file(ProgramBaseName() + "_OvDebug.ini"),
                  std::string("[Test.dll]\nLEVEL=") + level +
                      "\nFILE_NAME=" + home.file("test.log") + "\n");
        FakeJournal journal;
        ASSERT_TRUE(journal.ok());
        InChild(home, home.file("err.txt"), true, WriteLinesInOneCall);
        ASSERT_FALSE(journal.WaitForMessage("the database", 5000).empty());
        std::vector<std::string> seen;
        for (const JournalEntry& e : journal.Entries()) {
            EXPECT_EQ(e.count("AW_EVENT"), 0u);
            seen.push_back(e.at("PRIORITY") + " " + e.at("AW_MODULE") + " " + e.at("MESSAGE"));
        }
        EXPECT_EQ(seen, expected) << "LEVEL=" << level;
        const std::string log = ReadText(home.file("test.log"));
        EXPECT_NE(log.find("]:***1***\n\r"), std::string::npos) << log;
        EXPECT_NE(log.find("]:数据库打开出错!"), std::string::npos) << log;
    }
}

TEST(Journal, WithoutTheJournalsStreamLinesGoToStandardError) {
    ProgramHome home("journal");
    WriteText(home.file(ProgramBaseName() + "_OvDebug.ini"), "[Test.dll]\nLEVEL=300\n");
    InChild(home, home.file("err.txt"), false, WriteLines);
    EXPECT_EQ(ReadText(home.file("err.txt")), "an error\na warning\nevent began: AC Fail\n");
}

// The native protocol's two forms of a value and its two ways in: a value
// with line ends goes with its length, and an entry bigger than a datagram
// as a memory file; both arrive whole, the other fields beside them.
TEST(Journal, AMultiLineValueAndAnEntryBiggerThanADatagramArriveWhole) {
    if (!g_privateRun) {
        GTEST_SKIP() << "needs root for a journal socket of its own";
    }
    FakeJournal journal;
    ASSERT_TRUE(journal.ok());
    const std::string lines = "first line\nsecond = line\n";
    const std::string big(1 << 20, 'x');
    ASSERT_TRUE(SendToJournal({"MESSAGE=" + lines, "PRIORITY=4"}));
    ASSERT_TRUE(SendToJournal({"MESSAGE=big " + big, "AW_MODULE=Test.dll"}));
    const JournalEntry first = journal.WaitForMessage("second", 5000);
    EXPECT_EQ(first.count("MESSAGE") ? first.at("MESSAGE") : "", lines);
    EXPECT_EQ(first.count("PRIORITY") ? first.at("PRIORITY") : "", "4");
    const JournalEntry second = journal.WaitForMessage("big ", 5000);
    EXPECT_EQ(second.count("MESSAGE") ? second.at("MESSAGE").size() : 0, big.size() + 4);
    EXPECT_EQ(second.count("AW_MODULE") ? second.at("AW_MODULE") : "", "Test.dll");
}

// A flapping line's story in a process of its own, on the real clock: the
// held lines come out before the next line that is not damped (a power-off
// step's), on time from the process's own thread while nothing else is
// written, and at the process's end.
TEST(Journal, AFlappingLinesStoryIsDampedAndWhatIsHeldComesOutBeforeOnTimeAndAtTheEnd) {
    ProgramHome home("journal");
    const std::string err = home.file("err.txt");
    WriteText(err, "");
    InChild(home, err, false, [] {
        JournalSetStoryInterval(1);
        auto story = [](int event, const char* text) {
            JournalDampedStory(JournalStoryKind::kEvent, JournalPriority::kNotice, "Test.dll",
                               event, "%s", text);
        };
        for (int i = 0; i < 5; ++i) {
            story(1058, "event began");
            story(1074, "event cleared");
        }
        JournalStory(JournalPriority::kWarning, "Test.dll", 1057, "countdown ran out");
        story(1058, "event began");
        story(1058, "event began");
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        // Not a story line: it lets nothing out.
        JournalWrite(JournalPriority::kNotice, "Test.dll", kNoJournalEvent, "after the wait");
        story(1074, "event cleared");
        story(1058, "event began");
        std::exit(0);
    });
    EXPECT_EQ(ReadText(err),
              "event began\n"
              "event cleared\n"
              "event began (4 times since the last such line)\n"
              "event cleared (4 times since the last such line)\n"
              "countdown ran out\n"
              "event began (2 times since the last such line)\n"
              "after the wait\n"
              "event cleared\n"
              "event began\n");
}

}  // namespace

int main(int argc, char** argv) {
    g_privateRun = FakeJournal::EnterPrivateRun();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
