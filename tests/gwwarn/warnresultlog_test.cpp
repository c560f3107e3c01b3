// Guards the warning result log's file: the 1066-byte record layout, whole
// records only on reading, UTF-8-safe cuts, clearing, appends of two
// processes at once that never mix, the settings file's access for a new
// log, and a writers' lock that no other local user can take or plant.
#include "gwwarn/warnresultlog.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ovapi/sharedaccess.h"
#include "support/stranger.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

class WarnResultLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_home.ok()); }

    std::string LogPath() const { return m_home.file("Ampwarden.log"); }
    size_t FileSize() const { return fs::file_size(LogPath()); }
    void AppendBytes(size_t count, char value) const {
        std::ofstream(LogPath(), std::ios::binary | std::ios::app) << std::string(count, value);
    }

    ProgramHome m_home{"warnlog"};
};

TEST_F(WarnResultLogTest, RecordLayoutIsLittleEndianWithZeroFilledFields) {
    CWarnResultLog::Record record;
    record.result = CWarnResultLog::kSendFailed;
    record.time = {2026, 12, 4, 24, 13, 5, 59, 999};
    record.from = "From";
    record.text = "Shutdown UPS";
    record.status = "E-mail Send fail";
    BYTE bytes[CWarnResultLog::kRecordSize];
    std::memset(bytes, 0xAA, sizeof(bytes));
    CWarnResultLog::Encode(record, bytes);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 2026 & 0xff);  // year, low byte first
    EXPECT_EQ(bytes[3], 2026 >> 8);
    EXPECT_EQ(bytes[4], 12);     // month
    EXPECT_EQ(bytes[6], 4);      // day of week
    EXPECT_EQ(bytes[8], 24);     // day
    EXPECT_EQ(bytes[16], 0xe7);  // milliseconds 999 = 0x03e7
    EXPECT_EQ(bytes[17], 0x03);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 18)), "From");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 42)), "Shutdown UPS");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 554)), "E-mail Send fail");
    for (size_t i = 18 + 4; i < 42; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    for (size_t i = 554 + 16; i < CWarnResultLog::kRecordSize; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    CWarnResultLog::Record back = CWarnResultLog::Decode(bytes);
    EXPECT_EQ(back.result, 2);
    EXPECT_EQ(back.time.wYear, 2026);
    EXPECT_EQ(back.time.wMilliseconds, 999);
    EXPECT_EQ(back.status, record.status);
}

TEST_F(WarnResultLogTest, LongTextsAreCutToTheFieldLessOneOnACharacterBoundary) {
    struct Case {
        std::string text;
        std::string stored;
    } cases[] = {
        {std::string(600, 'x'), std::string(511, 'x')},
        // 510 ASCII bytes then a two-byte character: it would end at byte
        // 512, so it goes whole and 510 bytes remain.
        {std::string(510, 'a') + "\xc3\xa4" + "tail", std::string(510, 'a')},
        // Three-byte characters (the euro sign) from the start: 170 fit.
        {[] {
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += "\xe2\x82\xac";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 170; ++i)
                 s += "\xe2\x82\xac";
             return s;
         }()},
        {std::string(511, 'y'), std::string(511, 'y')},
        // Bytes that are no UTF-8 (a Latin-1 text) are cut at the field, not
        // backed off to nothing: a character is at most four bytes long.
        {std::string(600, '\xe9'), std::string(511, '\xe9')},
        {std::string(600, '\x80'), std::string(508, '\x80')},
    };
    CWarnResultLog log;
    for (const Case& c : cases) {
        ASSERT_EQ(log.Append(0, "a sender name longer than the field", c.text.c_str(), ""), 1);
    }
    auto records = log.Read();
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(records[i].text, cases[i].stored) << "case " << i;
        EXPECT_EQ(records[i].from, "a sender name longer th");  // 23 characters
    }
}

TEST_F(WarnResultLogTest, ReadGivesWholeRecordsOnlyAndAMissingFileGivesNone) {
    CWarnResultLog log;
    EXPECT_TRUE(log.Read().empty());
    ASSERT_EQ(log.Append(0, "From", "first", ""), 1);
    ASSERT_EQ(log.Append(1, "From", "second", "status"), 1);
    EXPECT_EQ(FileSize(), 2132u);
    AppendBytes(2200 - 2132, 'z');  // a torn third record
    auto records = log.Read();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "first");
    EXPECT_EQ(records[1].result, 1);
    EXPECT_EQ(records[1].status, "status");
    SYSTEMTIME now = CWarnResultLog::Now();
    EXPECT_EQ(records[0].time.wYear, now.wYear);
}

TEST_F(WarnResultLogTest, AnAppendAfterATornRecordStaysOnARecordBoundary) {
    CWarnResultLog log;
    ASSERT_EQ(log.Append(0, "From", "first", ""), 1);
    AppendBytes(100, 'z');
    ASSERT_EQ(log.Append(0, "From", "after the tear", ""), 1);
    EXPECT_EQ(FileSize(), 2132u);
    auto records = log.Read();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].text, "after the tear");
}

TEST_F(WarnResultLogTest, ClearEmptiesTheFileAndAppendingGoesOnFromZero) {
    CWarnResultLog log;
    EXPECT_EQ(log.Clear(), 1);  // missing file
    ASSERT_EQ(log.Append(0, "From", "one", ""), 1);
    EXPECT_EQ(log.Clear(), 1);
    EXPECT_EQ(FileSize(), 0u);
    EXPECT_TRUE(log.Read().empty());
    ASSERT_EQ(log.Append(0, "From", "two", ""), 1);
    ASSERT_EQ(log.Read().size(), 1u);
}

TEST_F(WarnResultLogTest, AnUnopenableFileFailsTheAppend) {
    CWarnResultLog log(m_home.file("missing-dir/Ampwarden.log"));
    EXPECT_EQ(log.Append(0, "From", "text", ""), 0);
    EXPECT_TRUE(log.Read().empty());
}

// Any user who can read the log can also lock it (an earlier version locked
// the log itself); a lock on it holds up no writer (the shutdown sequence
// appends before powering off).
TEST_F(WarnResultLogTest, ALockHeldByAnotherProcessDoesNotStopTheAppend) {
    CWarnResultLog log;
    ASSERT_EQ(log.Append(0, "From", "first", ""), 1);
    int holder = open(LogPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(log.Append(0, "From", "Shutting down the system", ""), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(log.Clear(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    close(holder);
    EXPECT_EQ(FileSize(), 0u);
}

TEST_F(WarnResultLogTest, ANewLogAndItsLockGetTheSettingsFilesAccess) {
    CWarnResultLog log;
    ASSERT_EQ(log.Append(0, "From", "first", ""), 1);
    gid_t group = 0;
    const bool hasGroup = FindAccessGroup(&group);
    for (const std::string& file : {LogPath(), LogPath() + ".lock"}) {
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 07777, 0660u) << file;
        if (hasGroup) {
            EXPECT_EQ(st.st_gid, group) << file;
        }
    }
}

// An installation keeps the log elsewhere and links to it from the program
// directory; the link may come before the file.
TEST_F(WarnResultLogTest, ALogKeptElsewhereIsMadeWhereTheLinkPoints) {
    TempDir elsewhere{"warnlog"};
    const std::string real = elsewhere.file("Ampwarden.log");
    ASSERT_EQ(symlink(real.c_str(), LogPath().c_str()), 0);
    CWarnResultLog log;
    ASSERT_EQ(log.Append(0, "From", "first", ""), 1);
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(CWarnResultLog::kRecordSize));
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_TRUE(FileExists(real + ".lock")) << "the writers' lock lies beside the file";
    ASSERT_EQ(log.Append(0, "From", "second", ""), 1);
    EXPECT_EQ(log.Read().size(), 2u);
}

// As the unprivileged user: a new log is closed to him, and on a log that an
// earlier version left readable by all his `flock -s` neither slows an
// append nor keeps it from cutting a torn tail off.
TEST_F(WarnResultLogTest, AStrangersLocksNeitherStallAnAppendNorKeepATornTail) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    ASSERT_EQ(chmod(m_home.path().c_str(), 0755), 0);
    CWarnResultLog log;
    ASSERT_EQ(log.Append(0, "From", "first", ""), 1);
    Stranger shutOut([&]() -> std::string {
        if (open(LogPath().c_str(), O_RDONLY) >= 0) {
            return "opened the log";
        }
        return open((LogPath() + ".lock").c_str(), O_RDONLY) >= 0 ? "opened the lock" : "";
    });
    EXPECT_EQ(shutOut.said(), "");

    ASSERT_EQ(chmod(LogPath().c_str(), 0644), 0);
    AppendBytes(100, 'z');
    Stranger locker([&]() -> std::string {
        int fd = open(LogPath().c_str(), O_RDONLY);
        return fd >= 0 && flock(fd, LOCK_SH) == 0 ? "" : "could not lock the old log";
    });
    ASSERT_EQ(locker.said(), "");
    ASSERT_EQ(log.Append(0, "From", "after the tear", ""), 1);
    ASSERT_EQ(log.Append(0, "From", "and once more", ""), 1);
    EXPECT_EQ(FileSize(), 3 * CWarnResultLog::kRecordSize);
    auto records = log.Read();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].text, "after the tear");
}

// Where others may write the log's directory, a stranger can plant the lock
// file first and hold it; the writers take its name back.
TEST_F(WarnResultLogTest, APlantedLockFileIsReplaced) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    ASSERT_EQ(chmod(m_home.path().c_str(), 01777), 0);
    const std::string lock = LogPath() + ".lock";
    Stranger planter([&]() -> std::string {
        int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && fchmod(fd, 0666) == 0 && flock(fd, LOCK_EX) == 0 ? "" : "plant";
    });
    ASSERT_EQ(planter.said(), "");
    CWarnResultLog log;
    ASSERT_EQ(log.Append(0, "From", "first", ""), 1);
    AppendBytes(10, 'z');
    ASSERT_EQ(log.Append(0, "From", "second", ""), 1);
    EXPECT_EQ(FileSize(), 2 * CWarnResultLog::kRecordSize);
    struct stat st {};
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

TEST_F(WarnResultLogTest, TwoProcessesAppendingAtOnceNeverMixRecords) {
    constexpr int kPerProcess = 400;
    auto writer = [&](char tag) {
        CWarnResultLog log;
        for (int i = 0; i < kPerProcess; ++i) {
            std::string text = std::string(1, tag) + std::to_string(i) + std::string(500, tag);
            std::string status(300, tag);
            if (log.Append(0, std::string(1, tag).c_str(), text.c_str(), status.c_str()) != 1) {
                _exit(1);
            }
        }
        _exit(0);
    };
    pid_t a = fork();
    if (a == 0) {
        writer('A');
    }
    pid_t b = fork();
    if (b == 0) {
        writer('B');
    }
    int status = 0;
    ASSERT_EQ(waitpid(a, &status, 0), a);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(waitpid(b, &status, 0), b);
    EXPECT_EQ(status, 0);

    EXPECT_EQ(FileSize(), 2u * kPerProcess * CWarnResultLog::kRecordSize);
    auto records = CWarnResultLog().Read();
    ASSERT_EQ(records.size(), 2u * kPerProcess);
    int next[2] = {0, 0};
    for (const auto& r : records) {
        ASSERT_EQ(r.from.size(), 1u);
        char tag = r.from[0];
        ASSERT_TRUE(tag == 'A' || tag == 'B');
        int& expected = next[tag - 'A'];
        std::string text = std::string(1, tag) + std::to_string(expected) + std::string(500, tag);
        ASSERT_EQ(r.text, text.substr(0, 511));
        ASSERT_EQ(r.status, std::string(300, tag));
        ++expected;
    }
    EXPECT_EQ(next[0], kPerProcess);
    EXPECT_EQ(next[1], kPerProcess);
}

}  // namespace
