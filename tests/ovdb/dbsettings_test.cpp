// Guards the [DATABASE] section of the settings file and the one connect helper every program uses:
// the embedded file by default, another file, a MariaDB server, and a password that never reaches
// the log.
#include "ovdb/dbsettings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dbtestenv.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovdb/ovadoex.h"
#include "ovdb/ovdb.h"

namespace {

const bool kInstalled = (DbTestEnvironment::Install(), true);

void MakeDatabase(const std::string& file, const char* marker) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = std::string("CREATE TABLE T_Warn_Type (wt_id INTEGER, wt_desc TEXT);") +
                      "INSERT INTO T_Warn_Type VALUES (1, '" + marker + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

std::string Marker(COvDB& db) {
    if (db.Open("select wt_id, wt_desc from T_Warn_Type order by wt_id") != 1 ||
        db.MoveFirst() != 1) {
        return "<none>";
    }
    return db.GetStringValue("wt_desc");
}

class DbSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(COvAdoEx::SharedReferenceCount(), 0);
        unlink(SettingsFilePath().c_str());
        unlink(ProgramFile(kDatabaseFileName).c_str());
    }
    void TearDown() override { unlink(SettingsFilePath().c_str()); }
};

TEST_F(DbSettingsTest, WithoutTheSectionTheShippedFileIsUsed) {
    MakeDatabase(ProgramFile(kDatabaseFileName), "shipped");
    WriteText(SettingsFilePath(), "[CONFIG]\nlanguage=English\n");
    CDbSettings s = CDbSettings::Read(SettingsFilePath());
    EXPECT_EQ(s.backend, CDbSettings::Backend::kSqlite);
    EXPECT_EQ(
        s.ConnectionString(ProgramDirectory()),
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ProgramDirectory() + "gridwarden.mdb");
    COvDB db;
    ASSERT_EQ(ConnectConfigured(db), 1);
    EXPECT_EQ(Marker(db), "shipped");
}

TEST_F(DbSettingsTest, AnotherFileCanBeNamed) {
    TempDir elsewhere{"ovdb"};
    MakeDatabase(ProgramFile("events.db"), "relative");
    MakeDatabase(elsewhere.file("events.db"), "absolute");
    for (const auto& [name, marker] : {std::pair<std::string, std::string>{"events.db", "relative"},
                                       {elsewhere.file("events.db"), "absolute"}}) {
        WriteText(SettingsFilePath(), "[DATABASE]\nbackend=SQLite\nname=" + name + "\n");
        COvDB db;
        ASSERT_EQ(ConnectConfigured(db), 1) << name;
        EXPECT_EQ(Marker(db), marker);
    }
    unlink(ProgramFile("events.db").c_str());
}

TEST_F(DbSettingsTest, WalIsAskedForOnlyWhenConfigured) {
    WriteText(SettingsFilePath(), "[DATABASE]\njournal=wal\n");
    EXPECT_NE(
        CDbSettings::Read(SettingsFilePath()).ConnectionString("/x/").find(";Journal Mode=WAL"),
        std::string::npos);
    WriteText(SettingsFilePath(), "[DATABASE]\nbackend=sqlite\n");
    EXPECT_EQ(CDbSettings::Read(SettingsFilePath()).ConnectionString("/x/").find("Journal"),
              std::string::npos);
}

TEST_F(DbSettingsTest, ConnectsToTheServerAndNeverLogsThePassword) {
    AW_REQUIRE_MARIADB();
    PrivateMariaDb server;
    ASSERT_TRUE(server.ok());
    const MariaDbServer& m = MariaDbServer::Get();
    std::string host = m.host.substr(0, m.host.find(':'));
    std::string port =
        m.host.find(':') == std::string::npos ? "" : m.host.substr(m.host.find(':') + 1);
    {
        COvDB setup;
        ASSERT_EQ(server.Connect(setup), 1);
        ASSERT_NE(setup.ExecuteSQL("CREATE TABLE T_Warn_Type (wt_id INT, wt_desc VARCHAR(40))"), 0);
        ASSERT_NE(setup.ExecuteSQL("INSERT INTO T_Warn_Type VALUES (1, 'server')"), 0);
    }
    auto ini = [&](const std::string& password) {
        WriteText(SettingsFilePath(), "[DATABASE]\nbackend=mysql\nhost=" + host + "\nport=" + port +
                                          "\nname=" + server.name() + "\nuser=" + m.user +
                                          "\npassword=" + password + "\n");
    };
    ini(m.password);
    {
        COvDB db;
        LogCapture log;
        ASSERT_EQ(ConnectConfigured(db), 1);
        EXPECT_EQ(Marker(db), "server");
        std::string text = log.Text();
        EXPECT_NE(text.find("connect database success!"), std::string::npos);
        EXPECT_EQ(text.find(m.password), std::string::npos);
    }
    // The server's Unix socket stands in for host and port.
    if (const char* socketPath = std::getenv("AW_TEST_MYSQL_SOCKET"); socketPath != nullptr) {
        WriteText(SettingsFilePath(), "[DATABASE]\nbackend=mysql\nhost=" + std::string(socketPath) +
                                          "\nport=1\nname=" + server.name() + "\nuser=" + m.user +
                                          "\npassword=" + m.password + "\n");
        COvDB db;
        ASSERT_EQ(ConnectConfigured(db), 1) << socketPath;
        EXPECT_EQ(Marker(db), "server");
    }
    const std::string wrong = "wrong-" + m.password;
    ini(wrong);
    COvDB db;
    LogCapture log;
    EXPECT_EQ(ConnectConfigured(db), 0);
    EXPECT_EQ(db.Open("select * from T_Warn_Type"), 0);
    std::string text = log.Text();
    EXPECT_NE(text.find("connect database fail!"), std::string::npos);
    EXPECT_EQ(text.find(wrong), std::string::npos);
    EXPECT_EQ(text.find(m.password), std::string::npos);
}

}  // namespace
