// awdbinit: creates the event database from the schema and catalogue files,
// through the same database facade that the programs use, either as a new
// SQLite file ("gridwarden.mdb") or as tables on a MariaDB server (kUsage
// shows the command line).
//
// A PASSWORD of "-" is read as one line from standard input, so that it need
// not show in the process list. --config takes the database that the
// [DATABASE] section of INI (default: this installation's "ampwarden.ini")
// names, as every program connects to it. The script files default to
// "schema.sql" and "catalogue.sql" in the program directory.
//
// --update builds FILE as --sqlite does when it is missing; an existing FILE
// (an installed database, holding the events recorded since) gets, in one
// transaction, the tables and indexes the schema has new and those rows of
// the catalogue whose key it lacks: rows already there are never changed,
// and rows without a key of their own (the warnings of "SYSTEM") are added
// only to a new database, since a user may have deleted them.
//
// A SQLite file is built beside OUT and renamed onto it only when every
// statement succeeded, so a failed run never leaves a half-made database; an
// existing file named by --config is in use and is left alone. On a server
// the tables are created when missing and the catalogue rows are added, in
// one transaction, only when the event-type table is empty, so a run against
// a database that is already in use changes nothing.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "eventdb/dbtransaction.h"
#include "eventdb/eventtypetable.h"
#include "ovapi/processpath.h"
#include "ovapi/programoptions.h"
#include "ovapi/settingstable.h"
#include "ovdb/dbsettings.h"
#include "ovdb/ovdb.h"
#include "ovdb/schemaupgrade.h"
#include "ovdb/sqlscript.h"

namespace {

enum class Target { kNone, kSqlite, kMySql };

struct Options {
    std::string schema;
    std::string catalogue;
    Target target = Target::kNone;
    std::string sqliteFile;
    std::string host, port, user, password, database;
    bool keepExisting = false;  // an existing SQLite file is in use: do not replace it
    bool update = false;        // an existing SQLite file gets what it lacks
};

const char* const kUsage =
    "usage: awdbinit [--schema FILE] [--catalogue FILE] --sqlite OUT\n"
    "       awdbinit [--schema FILE] [--catalogue FILE] --update FILE\n"
    "       awdbinit [--schema FILE] [--catalogue FILE] --mysql HOST PORT USER PASSWORD DB\n"
    "       awdbinit [--schema FILE] [--catalogue FILE] --config [INI]\n"
    "Creates Ampwarden's event database from the schema and catalogue scripts,\n"
    "through the database facade the programs use.\n"
    "  --sqlite OUT     a new SQLite file OUT, built beside it and renamed onto it\n"
    "                   only when every statement succeeded\n"
    "  --update FILE    FILE as --sqlite builds it when it is missing; an existing\n"
    "                   FILE gets, in one transaction, the tables and indexes the\n"
    "                   schema has new and the catalogue rows whose key it lacks\n"
    "                   (rows already there are never changed)\n"
    "  --mysql HOST PORT USER PASSWORD DB\n"
    "                   the tables on a MariaDB server, created when missing; the\n"
    "                   catalogue rows only when the event-type table is empty. A\n"
    "                   PASSWORD of \"-\" is read as one line from standard input\n"
    "  --config [INI]   the database that the [DATABASE] section of INI (default:\n"
    "                   this installation's \"ampwarden.ini\") names; an existing\n"
    "                   SQLite file there is left alone\n"
    "  --schema FILE    the schema script (default: \"schema.sql\" in the program\n"
    "                   directory)\n"
    "  --catalogue FILE the catalogue script (default: \"catalogue.sql\" there)\n"
    "  --help, -h       print this help;  --version  print the version\n"
    "Exactly one of --sqlite, --update, --mysql and --config is given.\n"
    "Exit status: 0 the database is ready; 1 it could not be made; 2 a word it\n"
    "does not know.\n";

// The database of a [DATABASE] section, as CDbSettings::Connect would use it.
bool FromSettings(const CDbSettings& settings, Options* options) {
    if (settings.backend == CDbSettings::Backend::kSqlite) {
        const std::string name = settings.name.empty() ? kDatabaseFileName : settings.name;
        options->target = Target::kSqlite;
        options->sqliteFile = name[0] == '/' ? name : ProgramFile(name);
        options->keepExisting = true;
        return true;
    }
    options->target = Target::kMySql;
    options->host = settings.host;
    options->port = settings.port > 0 ? std::to_string(settings.port) : "";
    options->user = settings.user;
    options->password = settings.password;
    options->database = settings.name;
    return !options->database.empty() && !options->host.empty();
}

// The options into *options; a status to end with when the command line is
// refused (or was --help, --version).
std::optional<int> ParseArgs(int argc, char** argv, Options* options) {
    CProgramOptions words("awdbinit", kUsage);
    int targets = 0;
    bool config = false;
    std::string ini = SettingsFilePath();
    auto target = [&](Target kind, bool update) {
        return [&, kind, update](const CProgramOptions::Values& values) {
            ++targets;
            options->target = kind;
            options->update = update;
            if (kind == Target::kSqlite) {
                options->sqliteFile = values[0];
            } else {
                options->host = values[0];
                options->port = values[1];
                options->user = values[2];
                options->password = values[3];
                options->database = values[4];
            }
            return true;
        };
    };
    words.Text("--schema", &options->schema).Text("--catalogue", &options->catalogue);
    words.Option("--sqlite", 1, target(Target::kSqlite, false));
    words.Option("--update", 1, target(Target::kSqlite, true));
    words.Option("--mysql", 5, target(Target::kMySql, false));
    words.Option("--config", CProgramOptions::kOptionalValue,
                 [&](const CProgramOptions::Values& values) {
                     ++targets;
                     config = true;
                     if (!values.empty()) {
                         ini = values[0];
                     }
                     return true;
                 });
    if (std::optional<int> status = words.Parse(argc, argv)) {
        return status;
    }
    if (targets != 1) {
        return words.Refuse(targets == 0
                                ? "no database named (--sqlite, --update, --mysql or --config)"
                                : "only one of --sqlite, --update, --mysql and --config");
    }
    if (config && !FromSettings(CDbSettings::Read(ini), options)) {
        return words.Refuse("the [DATABASE] section of " + ini + " names no database to build");
    }
    if (options->target == Target::kMySql && options->password == "-") {
        std::getline(std::cin, options->password);
    }
    if (options->schema.empty()) {
        options->schema = ProgramFile("schema.sql");
    }
    if (options->catalogue.empty()) {
        options->catalogue = ProgramFile("catalogue.sql");
    }
    return std::nullopt;
}

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

bool RunScript(COvDB& db, const std::string& path, SqlDialect dialect) {
    std::string script;
    if (!ReadFile(path, &script)) {
        std::fprintf(stderr, "awdbinit: cannot read %s\n", path.c_str());
        return false;
    }
    std::string failed;
    if (!RunSqlScript(db, script, dialect, &failed)) {
        std::fprintf(stderr, "awdbinit: %s: statement failed:\n%s\n", path.c_str(), failed.c_str());
        return false;
    }
    return true;
}

// Brings an existing SQLite file up to the schema and catalogue (see the
// file's header); nothing changes when a statement fails.
int UpdateSqlite(const Options& options) {
    std::string schema;
    std::string catalogue;
    if (!ReadFile(options.schema, &schema) || !ReadFile(options.catalogue, &catalogue)) {
        std::fprintf(stderr, "awdbinit: cannot read %s or %s\n", options.schema.c_str(),
                     options.catalogue.c_str());
        return 1;
    }
    COvDB db;
    const std::string connection =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + options.sqliteFile;
    if (db.Connect(connection.c_str()) == 0) {
        std::fprintf(stderr, "awdbinit: cannot open %s\n", options.sqliteFile.c_str());
        return 1;
    }
    std::string failed;
    if (!UpgradeSchema(db, schema, catalogue, &failed)) {
        if (failed.empty()) {
            std::fprintf(stderr, "awdbinit: %s is busy\n", options.sqliteFile.c_str());
        } else {
            std::fprintf(stderr, "awdbinit: %s: statement failed:\n%s\n",
                         options.sqliteFile.c_str(), failed.c_str());
        }
        return 1;
    }
    std::printf("awdbinit: %s is up to date\n", options.sqliteFile.c_str());
    return 0;
}

int BuildSqlite(const Options& options) {
    if (options.update && access(options.sqliteFile.c_str(), F_OK) == 0) {
        return UpdateSqlite(options);
    }
    if (options.keepExisting && access(options.sqliteFile.c_str(), F_OK) == 0) {
        std::printf("awdbinit: %s exists; left as it is\n", options.sqliteFile.c_str());
        return 0;
    }
    const std::string temporary = options.sqliteFile + ".new";
    std::remove(temporary.c_str());
    std::remove((temporary + "-journal").c_str());
    // The facade opens existing files only (as the programs must); a file of
    // no bytes is an empty SQLite database, which it lets in when told that
    // the schema is to be built into it.
    if (std::FILE* file = std::fopen(temporary.c_str(), "wb")) {
        std::fclose(file);
    }
    bool ok = false;
    {
        COvDB db;
        const std::string connection =
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + temporary + ";Allow Empty=1";
        if (db.Connect(connection.c_str()) == 0) {
            std::fprintf(stderr, "awdbinit: cannot create %s\n", temporary.c_str());
        } else {
            ok = RunScript(db, options.schema, SqlDialect::kSqlite) &&
                 RunScript(db, options.catalogue, SqlDialect::kSqlite);
        }
    }  // the last object closes the file before it is moved into place
    if (ok && std::rename(temporary.c_str(), options.sqliteFile.c_str()) != 0) {
        std::fprintf(stderr, "awdbinit: cannot move %s onto %s: %s\n", temporary.c_str(),
                     options.sqliteFile.c_str(), std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

int BuildMySql(const Options& options) {
    COvDB db;
    // The server address takes the port after a colon; a socket path has none.
    const bool noPort = options.port.empty() || options.port == "0" || options.host[0] == '/';
    const std::string server = noPort ? options.host : options.host + ":" + options.port;
    if (db.Connect(options.database.c_str(), server.c_str(), options.user.c_str(),
                   options.password.c_str()) == 0) {
        std::fprintf(stderr, "awdbinit: cannot connect to database %s on %s\n",
                     options.database.c_str(), server.c_str());
        return 1;
    }
    if (!RunScript(db, options.schema, SqlDialect::kMariaDb)) {
        return 1;
    }
    int rows = 0;
    if (CEventTypeTable(db).Count(&rows) && rows > 0) {
        std::printf("awdbinit: %s already holds its catalogue; rows left as they are\n",
                    options.database.c_str());
        return 0;
    }
    // One transaction, so that a failing row leaves no part of the catalogue.
    CDbTransaction transaction(db);
    if (!transaction.Began() || !RunScript(db, options.catalogue, SqlDialect::kMariaDb)) {
        return 1;
    }
    return transaction.Commit() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Numbers are read and written with '.', whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    Options options;
    if (std::optional<int> status = ParseArgs(argc, argv, &options)) {
        return *status;
    }
    return options.target == Target::kSqlite ? BuildSqlite(options) : BuildMySql(options);
}
