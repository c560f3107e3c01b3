// CDbSettings: which database this installation records into, read from the
// section [DATABASE] of "ampwarden.ini", and the one helper through which
// every program connects its COvDB.
//
//   [DATABASE]
//   backend=sqlite | mysql   (missing: sqlite)
//   name=<file for sqlite, relative to the program directory; database for mysql>
//   host=<server name or address, or the path of a Unix socket>   (mysql)
//   port=<TCP port, 0 or missing: the client's default>              (mysql)
//   user=, password=                                                  (mysql)
//   journal=delete | wal     (sqlite; wal is honoured only by SQLite 3.51.3 or newer)
//
// Without the section the embedded file "gridwarden.mdb" in the program
// directory is used, with the Jet connection string the programs have always
// used. The password is never written to the log.
#pragma once

#include <string>

#include "contracts/export.h"

class COvDB;

// The shipped database file and the connection string format it is opened
// with (directory with its trailing '/', then the file name).
inline constexpr const char* kDatabaseFileName = "gridwarden.mdb";
inline constexpr const char* kJetConnectionFormat =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s%s";

class AW_EXPORT CDbSettings {
public:
    enum class Backend { kSqlite, kMySql };

    // The settings of iniFile; defaults when the file or the section is missing.
    static CDbSettings Read(const std::string& iniFile);

    // The connection string for the embedded backend, files relative to
    // programDirectory (with its trailing '/').
    std::string ConnectionString(const std::string& programDirectory) const;
    // The embedded backend's file, relative names taken from programDirectory
    // (with its trailing '/').
    std::string FilePath(const std::string& programDirectory) const;
    // "host" or "host:port" (a socket path stays as it is).
    std::string ServerAddress() const;

    // Connects db to the configured database. 1 on success, 0 on failure
    // (logged by COvDB).
    int Connect(COvDB& db) const;

    Backend backend = Backend::kSqlite;
    std::string name;  // empty: gridwarden.mdb (sqlite)
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    bool wal = false;
};

// Connects db as the installation's settings file says (see above).
// 1 on success, 0 on failure.
AW_EXPORT int ConnectConfigured(COvDB& db);
