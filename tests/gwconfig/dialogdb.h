// The event database of one dialog test on either backend, built as users
// get it: the shipped SQLite file copied into a directory of the test's own,
// or a private database on the test MariaDB server with the tables and
// catalogue rows that awdbinit makes from the project's scripts. Db() is a
// connected facade; Connect gives another connection for looking.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ovdb/dbtestenv.h"
#include "ovdb/ovdb.h"
#include "support/tempdir.h"

namespace gwtest {

class CDialogDb {
public:
    explicit CDialogDb(Backend backend) : m_backend(backend) {
        if (backend == Backend::kSqlite) {
            std::error_code error;
            std::filesystem::copy_file(AW_BUILT_DATABASE, File(), error);
            m_ok = !error && Connect(*m_db) != 0;
            return;
        }
        m_server = std::make_unique<PrivateMariaDb>();
        if (!m_server->ok()) {
            return;
        }
        const std::string ini = m_dir.file("db.ini");
        m_section = m_server->SettingsSection();
        WriteText(ini, m_section);
        const std::string data = std::string(AW_SOURCE_DIR) + "/data/";
        const std::string command = std::string(AW_DBINIT) + " --schema " + data + "schema.sql" +
                                    " --catalogue " + data + "catalogue.sql --config " + ini +
                                    " >/dev/null 2>&1";
        m_ok = std::system(command.c_str()) == 0 && Connect(*m_db) != 0;
    }

    bool ok() const { return m_ok; }
    Backend GetBackend() const { return m_backend; }
    COvDB& Db() { return *m_db; }
    // Drops the connection (on SQLite, the process's only one), and makes it
    // again.
    void Disconnect() { m_db = std::make_unique<COvDB>(); }
    bool Reconnect() {
        m_db = std::make_unique<COvDB>();
        return Connect(*m_db) != 0;
    }
    // The SQLite file.
    std::string File() const { return m_dir.file("gridwarden.mdb"); }
    // The settings file's section that connects a program (the service) to
    // this database.
    std::string SettingsSection() const {
        return m_backend == Backend::kSqlite ? "[DATABASE]\nname=" + File() + "\n" : m_section;
    }

    int Connect(COvDB& db) const {
        if (m_backend == Backend::kSqlite) {
            return db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + File()).c_str());
        }
        return m_server->Connect(db);
    }

    // The number of rows the query counts ("select count(*) as n ...").
    int Count(const std::string& sql) {
        if (!m_db->Open(sql.c_str()) || !m_db->MoveFirst() || m_db->IsEof()) {
            return -1;
        }
        return m_db->GetIntValue("n");
    }

private:
    Backend m_backend;
    TempDir m_dir{"dialogdb"};
    std::unique_ptr<PrivateMariaDb> m_server;
    std::unique_ptr<COvDB> m_db = std::make_unique<COvDB>();
    std::string m_section;
    bool m_ok = false;
};

// Skips a MariaDB case when no test server runs.
#define AW_DIALOG_DB_OR_SKIP(backend)                                                      \
    do {                                                                                   \
        if ((backend) == Backend::kMariaDb && !MariaDbServer::Get().present) {             \
            GTEST_SKIP() << "no test MariaDB server: AW_TEST_MYSQL_* unset (scripts/test " \
                            "starts one with scripts/servers/mariadb.start)";              \
        }                                                                                  \
    } while (0)

}  // namespace gwtest
