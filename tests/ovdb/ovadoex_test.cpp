// Guards the embedded backend's file handling: the process-wide shared connection and its count,
// reading the connection string, files that are missing, not a database or read-only, the journal
// and sync settings, and two processes writing one file at once.
#include "ovdb/ovadoex.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbtestenv.h"
#include "ovapi/watch.h"
#include "ovdb/ovdb.h"
#include "support/stranger.h"

namespace {

const bool kInstalled = (DbTestEnvironment::Install(), true);

std::string Jet(const std::string& source) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + source;
}

// A database file with one event table and `rows` rows.
void MakeDatabase(const std::string& file, int rows = 0) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE T_Event (e_id INTEGER PRIMARY KEY AUTOINCREMENT, et_id INTEGER, e_ip TEXT, "
        "e_date TEXT, e_memo TEXT);";
    for (int i = 0; i < rows; ++i) {
        sql += "INSERT INTO T_Event(et_id, e_memo) VALUES (1058, 'row');";
    }
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

int Rows(COvDB& db) {
    if (db.Open("select count(*) as n from T_Event") != 1 || db.MoveFirst() != 1) {
        return -1;
    }
    return db.GetIntValue("n");
}

// Runs body in a child process and returns its exit status (0: success) and
// what it logged. As root the child gives up root first, so that a file's
// permissions bind it as they bind any user.
int InChild(const std::function<int()>& body, std::string* log, bool dropRoot = false) {
    TempDir scratch{"ovdb"};
    std::string errFile = scratch.file("stderr");
    // Attach the watch log's settings now: a child that gave up root could
    // no longer open them, and would log errors only.
    InitWatch("OvDB.dll", kWatchDetail);
    Watch("%s", "");
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen(errFile.c_str(), "w", stderr);
        if (dropRoot && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(90);
        }
        int rc = body();
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (log != nullptr) {
        *log = ReadText(errFile);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

class AdoFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts and ends without a shared connection, since one
        // would be reused whatever the next connection string says.
        ASSERT_EQ(COvAdoEx::SharedReferenceCount(), 0);
    }
    void TearDown() override { EXPECT_EQ(COvAdoEx::SharedReferenceCount(), 0); }

    TempDir dir_{"ovdb"};
};

TEST_F(AdoFileTest, ObjectsShareTheFirstConnectionUntilTheLastIsGone) {
    const std::string first = dir_.file("first.mdb");
    const std::string second = dir_.file("second.mdb");
    MakeDatabase(first, 1);
    MakeDatabase(second, 5);
    {
        auto never = std::make_unique<COvDB>();  // never connects: never counts
        auto a = std::make_unique<COvDB>();
        auto b = std::make_unique<COvDB>();
        ASSERT_EQ(a->Connect(Jet(first).c_str()), 1);
        ASSERT_EQ(a->Connect(Jet(first).c_str()), 1);  // again: still one reference
        EXPECT_EQ(COvAdoEx::SharedReferenceCount(), 1);
        // The second object's string is not even read.
        ASSERT_EQ(b->Connect("no connection string at all"), 1);
        EXPECT_EQ(COvAdoEx::SharedReferenceCount(), 2);
        EXPECT_EQ(Rows(*b), 1);
        never.reset();
        EXPECT_EQ(COvAdoEx::SharedReferenceCount(), 2);
        a.reset();
        EXPECT_EQ(COvAdoEx::SharedReferenceCount(), 1);
        EXPECT_EQ(Rows(*b), 1);
        ASSERT_EQ(b->ExecuteSQL("insert into T_Event(et_id) values(1074)"), 1);
        EXPECT_EQ(Rows(*b), 2);
    }
    EXPECT_EQ(COvAdoEx::SharedReferenceCount(), 0);
    // Closed: the next connection opens what its own string names.
    COvDB c;
    ASSERT_EQ(c.Connect(Jet(second).c_str()), 1);
    EXPECT_EQ(Rows(c), 5);
}

TEST_F(AdoFileTest, ThreadsShareOneConnection) {
    const std::string file = dir_.file("gridwarden.mdb");
    MakeDatabase(file);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            COvDB db;
            if (db.Connect(Jet(file).c_str()) != 1) {
                ++failures;
                return;
            }
            for (int i = 0; i < 25; ++i) {
                if (db.ExecuteSQL("insert into T_Event(et_id) values(1058)") != 1 ||
                    db.Open("select * from T_Event") != 1) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    COvDB db;
    ASSERT_EQ(db.Connect(Jet(file).c_str()), 1);
    EXPECT_EQ(Rows(db), 200);
}

TEST_F(AdoFileTest, ReadsTheDataSourceAsTheProgramsWriteIt) {
    MakeDatabase(DbTestEnvironment::Home().file("gridwarden.mdb"), 3);
    MakeDatabase(dir_.file("x;y.mdb"), 4);
    struct Form {
        std::string connection;
        int rows;
    };
    const Form forms[] = {
        // The session agent appends "\\gridwarden.mdb" to the directory.
        {Jet(DbTestEnvironment::Home().path() + "\\gridwarden.mdb"), 3},
        {Jet(ProgramDirectory() + "gridwarden.mdb"), 3},
        // A relative name is in the program directory.
        {Jet("gridwarden.mdb"), 3},
        {"provider=Microsoft.Jet.OLEDB.4.0; data source = gridwarden.mdb ;Persist Security "
         "Info=False",
         3},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + dir_.file("x;y.mdb") + "\"", 4},
    };
    for (const Form& f : forms) {
        COvDB db;
        ASSERT_EQ(db.Connect(f.connection.c_str()), 1) << f.connection;
        EXPECT_EQ(Rows(db), f.rows) << f.connection;
    }
}

TEST_F(AdoFileTest, UnusableFilesFailTheConnectAndCreateNothing) {
    WriteText(dir_.file("text.mdb"), "Standard Jet DB -- but really just a text file\n");
    // A file of no bytes opens as an empty database, on which every
    // statement would fail; so does a database of something else.
    WriteText(dir_.file("empty.mdb"), "");
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(dir_.file("other.mdb").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE notes (n TEXT)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    struct Bad {
        std::string connection;
        const char* log;
    };
    const Bad bad[] = {
        {Jet(dir_.file("missing.mdb")), "unable to open database file"},
        {Jet(dir_.file("text.mdb")), "file is not a database"},
        {"Provider=Microsoft.Jet.OLEDB.4.0", "no Data Source"},
        {Jet(dir_.path()), "is not used: it is not a plain file"},
        {Jet(dir_.file("empty.mdb")), "none of the event database's tables"},
        {Jet(dir_.file("other.mdb")), "none of the event database's tables"},
    };
    for (const Bad& b : bad) {
        COvDB db;
        LogCapture log;
        EXPECT_EQ(db.Connect(b.connection.c_str()), 0) << b.connection;
        EXPECT_EQ(db.Open("select * from T_Event"), 0);
        EXPECT_EQ(db.GetIntValue("e_id"), 0);
        std::string text = log.Text();
        // The journal reads it in English, with the reason; the system's
        // own words are for the log file.
        EXPECT_NE(text.find("the event database cannot be opened: "), std::string::npos) << text;
        EXPECT_EQ(text.find("数据库打开出错"), std::string::npos) << text;
        EXPECT_NE(text.find(b.log), std::string::npos) << text;
        EXPECT_NE(text.find("database disconnect!"), std::string::npos);
        EXPECT_EQ(COvAdoEx::SharedReferenceCount(), 0);
    }
    EXPECT_FALSE(std::ifstream(dir_.file("missing.mdb")).good());
    EXPECT_EQ(ReadText(dir_.file("empty.mdb")), "");
    EXPECT_EQ(ReadText(dir_.file("text.mdb")), "Standard Jet DB -- but really just a text file\n");
}

TEST_F(AdoFileTest, AReadOnlyFileIsReadButNeverHalfWritten) {
    const std::string file = dir_.file("gridwarden.mdb");
    MakeDatabase(file, 2);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
    std::string log;
    int rc = InChild(
        [&] {
            COvDB db;
            if (db.Connect(Jet(file).c_str()) != 1) {
                return 1;
            }
            if (Rows(db) != 2) {
                return 2;
            }
            if (db.ExecuteSQL("insert into T_Event(et_id) values(1058)") != 0) {
                return 3;
            }
            if (db.ExecuteSQL("DELETE * FROM T_Event") != 0) {
                return 4;
            }
            return Rows(db) == 2 ? 0 : 5;
        },
        &log, true);
    chmod(dir_.path().c_str(), 0755);
    EXPECT_EQ(rc, 0) << log;
    EXPECT_NE(log.find("a statement on the event database failed: attempt to write a readonly "
                       "database"),
              std::string::npos)
        << log;
    COvDB db;
    ASSERT_EQ(db.Connect(Jet(file).c_str()), 1);
    EXPECT_EQ(Rows(db), 2);
}

TEST_F(AdoFileTest, UsesTheRollbackJournalFullSyncAndABusyTimeout) {
    const std::string file = dir_.file("gridwarden.mdb");
    MakeDatabase(file);
    {
        // A file left in WAL mode by someone else is put back.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    COvDB db;
    LogCapture log;
    ASSERT_EQ(db.Connect((Jet(file) + ";Journal Mode=WAL").c_str()), 1);
    const bool walSafe = sqlite3_libversion_number() >= COvAdoEx::kFirstSafeWalVersion;
    ASSERT_EQ(db.Open("PRAGMA journal_mode"), 1);
    db.MoveFirst();
    EXPECT_STREQ(db.GetStringValue("journal_mode"), walSafe ? "wal" : "delete");
    if (!walSafe) {
        EXPECT_NE(log.Text().find("WAL journal refused"), std::string::npos);
    }
    ASSERT_EQ(db.Open("PRAGMA synchronous"), 1);
    db.MoveFirst();
    EXPECT_EQ(db.GetIntValue("synchronous"), 2);  // FULL
    ASSERT_EQ(db.Open("PRAGMA busy_timeout"), 1);
    db.MoveFirst();
    EXPECT_EQ(db.GetIntValue("timeout"), COvAdoEx::kBusyTimeoutMs);
}

TEST_F(AdoFileTest, AWriterInAnotherProcessMakesUsWaitNotFail) {
    const std::string file = dir_.file("gridwarden.mdb");
    MakeDatabase(file);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    pid_t holder = fork();
    if (holder == 0) {
        // Another program in the middle of a write transaction.
        sqlite3* raw = nullptr;
        sqlite3_open(file.c_str(), &raw);
        int rc = sqlite3_exec(raw, "BEGIN IMMEDIATE; INSERT INTO T_Event(et_id) VALUES (1)",
                              nullptr, nullptr, nullptr);
        char byte = rc == SQLITE_OK ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        usleep(800 * 1000);
        rc = sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        _exit(rc == SQLITE_OK ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    {
        COvDB db;
        ASSERT_EQ(db.Connect(Jet(file).c_str()), 1);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(db.ExecuteSQL("insert into T_Event(et_id) values(2)"), 1);
        auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(400));
        EXPECT_EQ(Rows(db), 2);
    }
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);

    // Two processes inserting at full speed: every row of both arrives.
    auto writer = [&] {
        COvDB db;
        if (db.Connect(Jet(file).c_str()) != 1) {
            return 1;
        }
        for (int i = 0; i < 150; ++i) {
            if (db.ExecuteSQL("insert into t_event(et_id,e_ip,e_date,e_memo) values(1058,'USB',"
                              "'2026-03-10 08:00:00',\"load\")") != 1) {
                return 2;
            }
        }
        return 0;
    };
    std::fflush(nullptr);
    pid_t other = fork();
    if (other == 0) {
        _exit(writer());
    }
    EXPECT_EQ(writer(), 0);
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    COvDB db;
    ASSERT_EQ(db.Connect(Jet(file).c_str()), 1);
    EXPECT_EQ(Rows(db), 302);
}

// The database's directory is the group's to write: a member who puts a link
// to a database of root's alone under its name does not get root to open
// (and write) that one, nor does a stranger's database, planted where anyone
// may write, stand in for the events of this installation.
TEST_F(AdoFileTest, AMembersLinkAndAStrangersFileAreNotOpened) {
    AW_REQUIRE_ROOT_FOR_STRANGER();
    constexpr gid_t kGroup = 4246;
    TempDir shared{"shared"};
    TempDir rootOnly{"rootonly"};
    TempDir open{"open"};
    ASSERT_EQ(chown(shared.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(shared.path().c_str(), 02770), 0);
    ASSERT_EQ(chmod(open.path().c_str(), 01777), 0);
    const std::string secret = rootOnly.file("secret.mdb");
    MakeDatabase(secret, 3);
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string bytes = ReadText(secret);
    const std::string linked = shared.file("gridwarden.mdb");
    const std::string planted = open.file("gridwarden.mdb");
    Stranger member(
        [&]() -> std::string { return symlink(secret.c_str(), linked.c_str()) == 0 ? "" : "link"; },
        {kGroup});
    Stranger stranger([&]() -> std::string {
        WriteText(planted, bytes);
        return chmod(planted.c_str(), 0644) == 0 ? "" : "plant";
    });
    ASSERT_EQ(member.said(), "");
    ASSERT_EQ(stranger.said(), "");
    const std::pair<std::string, const char*> cases[] = {
        {linked, "is a symbolic link of uid 65534, which is not followed"},
        {planted, "its owner (uid 65534) is neither this user, root nor a member"},
    };
    for (const auto& [file, why] : cases) {
        SCOPED_TRACE(file);
        COvDB db;
        LogCapture log;
        EXPECT_EQ(db.Connect(Jet(file).c_str()), 0);
        EXPECT_NE(log.Text().find(why), std::string::npos) << log.Text();
        EXPECT_EQ(COvAdoEx::SharedReferenceCount(), 0);
    }
    EXPECT_EQ(ReadText(secret), bytes);
    EXPECT_FALSE(std::ifstream(secret + "-journal").good());
}

}  // namespace
