// A program directory with the service's database on either backend: the
// shipped SQLite file copied in, or a private database on the test MariaDB
// server (tables and catalogue made by awdbinit, the [DATABASE] section
// written into the settings file). The program directory is AMPWARDEN_HOME
// while the object lives.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ovdb/dbtestenv.h"
#include "ovdb/ovdb.h"
#include "support/tempdir.h"

namespace awtest {

inline std::string BuildBinDir() {
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string dir(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return dir.substr(0, dir.rfind('/') + 1);
}

class CServiceDbHome {
public:
    explicit CServiceDbHome(Backend backend) : m_backend(backend) {
        if (backend == Backend::kSqlite) {
            std::error_code error;
            std::filesystem::copy_file(BuildBinDir() + "gridwarden.mdb",
                                       m_home.file("gridwarden.mdb"), error);
            m_ok = !error;
            return;
        }
        m_server = std::make_unique<PrivateMariaDb>();
        if (!m_server->ok()) {
            return;
        }
        WriteText(m_home.file("ampwarden.ini"), m_server->SettingsSection());
        const std::string data = std::string(AW_SOURCE_DIR) + "/data/";
        const std::string command = BuildBinDir() + "awdbinit --schema " + data + "schema.sql" +
                                    " --catalogue " + data + "catalogue.sql --config " +
                                    m_home.file("ampwarden.ini") + " >/dev/null 2>&1";
        m_ok = std::system(command.c_str()) == 0;
    }

    bool ok() const { return m_ok; }
    const ProgramHome& Home() const { return m_home; }
    std::string File(const std::string& name) const { return m_home.file(name); }

    // A connection of the test's own, to look at what the code wrote.
    int Connect(COvDB& db) const {
        if (m_backend == Backend::kSqlite) {
            return db.Connect(
                ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + m_home.file("gridwarden.mdb"))
                    .c_str());
        }
        return m_server->Connect(db);
    }

    // The event types of the rows in T_Event, oldest first; empty when the
    // database cannot be read.
    std::vector<int> RecordedEventTypes() const {
        std::vector<int> types;
        COvDB db;
        if (Connect(db) == 0 || db.Open("select et_id from T_Event order by e_id") == 0 ||
            db.MoveFirst() == 0) {
            return types;
        }
        while (db.IsEof() == 0) {
            types.push_back(db.GetIntValue("et_id"));
            if (db.MoveNext() == 0) {
                break;
            }
        }
        return types;
    }

private:
    Backend m_backend;
    ProgramHome m_home{"svcdb"};
    std::unique_ptr<PrivateMariaDb> m_server;
    bool m_ok = false;
};

// Skips a MariaDB case when no test server runs.
#define AW_SKIP_WITHOUT_SERVER(backend)                                                    \
    do {                                                                                   \
        if ((backend) == Backend::kMariaDb && !MariaDbServer::Get().present) {             \
            GTEST_SKIP() << "no test MariaDB server: AW_TEST_MYSQL_* unset (scripts/test " \
                            "starts one with scripts/servers/mariadb.start)";              \
        }                                                                                  \
    } while (0)

}  // namespace awtest
