// An empty event database of one test on either backend, made as awdbinit
// makes every database from the shipped schema (no catalogue rows): a SQLite
// file in a directory of the test's own, or a private database on the test
// MariaDB server. A table test fills only the table it reads, with the few
// rows that show what it guards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ovdb/dbtestenv.h"
#include "ovdb/ovdb.h"
#include "support/tempdir.h"

namespace eventdbtest {

class CTableDb {
public:
    explicit CTableDb(Backend backend) : m_backend(backend) {
        const std::string empty = m_dir.file("empty.sql");
        WriteText(empty, "");
        std::string command = std::string(AW_DBINIT) + " --schema " + AW_SOURCE_DIR +
                              "/data/schema.sql --catalogue " + empty;
        if (backend == Backend::kSqlite) {
            command += " --sqlite " + m_dir.file("gridwarden.mdb");
        } else {
            m_server = std::make_unique<PrivateMariaDb>();
            if (!m_server->ok()) {
                return;
            }
            WriteText(m_dir.file("db.ini"), m_server->SettingsSection());
            command += " --config " + m_dir.file("db.ini");
        }
        m_ok = std::system((command + " >/dev/null 2>&1").c_str()) == 0 && Connect(m_db) != 0;
    }

    bool ok() const { return m_ok; }
    COvDB& Db() { return m_db; }

    int Connect(COvDB& db) const {
        if (m_backend == Backend::kSqlite) {
            return db.Connect(
                ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + m_dir.file("gridwarden.mdb"))
                    .c_str());
        }
        return m_server->Connect(db);
    }

    // Runs a statement of the fixture; false when it failed.
    bool Sql(const std::string& sql) { return m_db.ExecuteSQL(sql.c_str()) != 0; }
    // The one number a query gives in its column "n"; -1 when it failed.
    int Number(const std::string& sql) {
        if (m_db.Open(sql.c_str()) == 0 || m_db.MoveFirst() == 0 || m_db.IsEof() != 0) {
            return -1;
        }
        return m_db.GetIntValue("n");
    }

private:
    Backend m_backend;
    TempDir m_dir{"eventdb"};
    std::unique_ptr<PrivateMariaDb> m_server;
    COvDB m_db;
    bool m_ok = false;
};

// A test of both backends: the database, or a skip where no MariaDB runs.
class TableTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::kMariaDb && !MariaDbServer::Get().present) {
            GTEST_SKIP() << "no test MariaDB server: AW_TEST_MYSQL_* unset (scripts/test "
                            "starts one with scripts/servers/mariadb.start)";
        }
        m_db = std::make_unique<CTableDb>(GetParam());
        ASSERT_TRUE(m_db->ok()) << "awdbinit could not make the database";
    }
    CTableDb& D() { return *m_db; }
    COvDB& Db() { return m_db->Db(); }

private:
    std::unique_ptr<CTableDb> m_db;
};

inline std::string BackendCaseName(const ::testing::TestParamInfo<Backend>& info) {
    return BackendName(info.param);
}

#define AW_TABLE_TEST_BACKENDS(suite)                                                \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                        \
                             ::testing::Values(Backend::kSqlite, Backend::kMariaDb), \
                             eventdbtest::BackendCaseName)

}  // namespace eventdbtest
