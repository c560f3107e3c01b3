// Shared ground for the database tests: a private program directory and
// watch-log namespace per test process (with OvDB.dll logging every level, so
// tests can read the texts), temporary directories, standard-error capture,
// the test tables for each backend, and the private MariaDB database of this
// process when the test server's AW_TEST_MYSQL_* variables are set.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "ovapi/processpath.h"
#include "ovdb/ovdb.h"
#include "support/tempdir.h"

// The process's program directory (AMPWARDEN_HOME) and its own watch-log
// table, set before anything logs.
class DbTestEnvironment : public ::testing::Environment {
public:
    static TempDir& Home() {
        static TempDir* home = new TempDir("ovdb");
        return *home;
    }
    static void Install() {
        UseOwnNamespace("t_ovdb_");
        setenv("AMPWARDEN_HOME", Home().path().c_str(), 1);
        WriteText(Home().file(ProgramBaseName() + "_OvDebug.ini"), "[OvDB.dll]\nLEVEL=100\n");
        ::testing::AddGlobalTestEnvironment(new DbTestEnvironment);
    }
    void TearDown() override {
        shm_unlink(
            ("/" + std::string(std::getenv("AMPWARDEN_NAMESPACE")) + "OvDebug_" + ProgramBaseName())
                .c_str());
    }
};

// What the code under test writes to standard error (the watch log) while
// the capture lives.
class LogCapture {
public:
    LogCapture() { ::testing::internal::CaptureStderr(); }
    ~LogCapture() {
        if (!taken_) {
            ::testing::internal::GetCapturedStderr();
        }
    }
    std::string Text() {
        taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

enum class Backend { kSqlite, kMariaDb };

inline const char* BackendName(Backend b) {
    return b == Backend::kSqlite ? "SQLite" : "MariaDB";
}

// The tables the programs use, with the column types of each backend.
inline std::vector<std::string> TestSchema(Backend b) {
    const bool my = b == Backend::kMariaDb;
    const std::string id =
        my ? "INT AUTO_INCREMENT PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    const std::string text = my ? "VARCHAR(255)" : "TEXT";
    const std::string date = my ? "DATETIME" : "TEXT";
    const std::string real = my ? "FLOAT" : "REAL";
    const std::string tail = my ? " DEFAULT CHARSET=utf8mb4" : "";
    return {
        "CREATE TABLE T_Event (e_id " + id + ", et_id INTEGER, e_ip " + text + ", e_date " + date +
            ", e_memo " + text + ")" + tail,
        "CREATE TABLE T_Event_Type (et_id INTEGER PRIMARY KEY, et_desc " + text +
            ", et_level INTEGER, et_mask INTEGER, et_param INTEGER, et_param_type INTEGER, "
            "et_value1 " +
            real + ", et_value2 " + real + ")" + tail,
        "CREATE TABLE T_WarnDef (wd_id " + id + ", et_id INTEGER, wt_id INTEGER, wd_user " + text +
            ", wd_target " + text + ", wd_desc " + text + ", wd_memo " + text +
            ", wd_userid INTEGER, wd_active INTEGER)" + tail,
        "CREATE TABLE T_Warn_Type (wt_id INTEGER PRIMARY KEY, wt_desc " + text + ")" + tail,
        "CREATE TABLE T_Schedule (s_id INTEGER PRIMARY KEY, s_begin " + date + ", s_week " + text +
            ", s_state INTEGER, s_sleep INTEGER, s_wait INTEGER, s_type INTEGER)" + tail,
    };
}

// The test server, from the variables scripts/servers/mariadb.start prints.
struct MariaDbServer {
    std::string host, user, password, database;
    bool present = false;

    static const MariaDbServer& Get() {
        static const MariaDbServer server = [] {
            MariaDbServer s;
            const char* host = std::getenv("AW_TEST_MYSQL_HOST");
            const char* port = std::getenv("AW_TEST_MYSQL_PORT");
            const char* user = std::getenv("AW_TEST_MYSQL_USER");
            const char* password = std::getenv("AW_TEST_MYSQL_PASSWORD");
            const char* db = std::getenv("AW_TEST_MYSQL_DB");
            if (host == nullptr || user == nullptr || db == nullptr) {
                return s;
            }
            s.host = std::string(host) + (port != nullptr ? std::string(":") + port : "");
            s.user = user;
            s.password = password != nullptr ? password : "";
            s.database = db;
            s.present = true;
            return s;
        }();
        return server;
    }
};

#define AW_REQUIRE_MARIADB()                                                               \
    do {                                                                                   \
        if (!MariaDbServer::Get().present) {                                               \
            GTEST_SKIP() << "no test MariaDB server: AW_TEST_MYSQL_* unset (scripts/test " \
                            "starts one with scripts/servers/mariadb.start)";              \
        }                                                                                  \
    } while (0)

// A database of this process alone on the test server, dropped with the
// object, so that tests running in parallel never meet.
class PrivateMariaDb {
public:
    PrivateMariaDb() {
        static std::atomic<int> counter{0};
        const MariaDbServer& server = MariaDbServer::Get();
        name_ = "awt_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        COvDB admin;
        ok_ =
            admin.Connect(server.database.c_str(), server.host.c_str(), server.user.c_str(),
                          server.password.c_str()) != 0 &&
            admin.ExecuteSQL(("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4").c_str()) != 0;
    }
    ~PrivateMariaDb() {
        const MariaDbServer& server = MariaDbServer::Get();
        COvDB admin;
        if (admin.Connect(server.database.c_str(), server.host.c_str(), server.user.c_str(),
                          server.password.c_str())) {
            admin.ExecuteSQL(("DROP DATABASE IF EXISTS " + name_).c_str());
        }
    }
    PrivateMariaDb(const PrivateMariaDb&) = delete;
    PrivateMariaDb& operator=(const PrivateMariaDb&) = delete;

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }
    // The [DATABASE] section of a settings file that names this database,
    // as a program (or awdbinit --config) reads it.
    std::string SettingsSection() const {
        const MariaDbServer& server = MariaDbServer::Get();
        std::string host = server.host;
        std::string port = "0";
        if (std::size_t colon = host.rfind(':'); colon != std::string::npos) {
            port = host.substr(colon + 1);
            host.resize(colon);
        }
        return "[DATABASE]\nbackend=mysql\nhost=" + host + "\nport=" + port + "\nname=" + name_ +
               "\nuser=" + server.user + "\npassword=" + server.password + "\n";
    }
    int Connect(COvDB& db) const {
        const MariaDbServer& server = MariaDbServer::Get();
        return db.Connect(name_.c_str(), server.host.c_str(), server.user.c_str(),
                          server.password.c_str());
    }

private:
    std::string name_;
    bool ok_ = false;
};
