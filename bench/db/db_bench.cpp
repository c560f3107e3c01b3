// Measures the database facade against the raw SQLite C API on the same file
// in the same run: (a) the warning engine's event inserts, one statement per
// event, and (b) the event viewer's date-range select over a large event
// table, walked row by row. Prints each time and the facade/raw ratio.
//
//   db_bench [--inserts N] [--events N] [--rounds N] [--dir DIR]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ovdb/ovdb.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The statements as the programs write them (Jet) and as a program written
// for SQLite would (quotes and dates in SQLite's form).
constexpr const char* kJetInsert =
    "insert into t_event(et_id,e_ip,e_date,e_memo) values(%d,'%s','%s',\"%s\")";
constexpr const char* kRawInsert =
    "insert into t_event(et_id,e_ip,e_date,e_memo) values(%d,'%s','%s','%s')";
constexpr const char* kJetViewer =
    "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN T_Event_type "
    "ON T_Event.et_id = T_Event_type.et_id where e_date>#%s# and e_date<#%s# order by e_id desc";
constexpr const char* kRawViewer =
    "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN T_Event_type "
    "ON T_Event.et_id = T_Event_type.et_id where e_date>'%s' and e_date<'%s' order by e_id desc";

const int kEventIds[] = {1057, 1058, 1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067,
                         1073, 1074, 1076, 1077, 1078, 1079, 1080, 1081, 1082, 1083};

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "db_bench: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The raw side opens the file as the facade does: busy time-out, rollback
// journal, synchronous=FULL.
sqlite3* OpenRaw(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "db_bench: cannot open %s\n", file.c_str());
        std::exit(1);
    }
    sqlite3_busy_timeout(db, 10000);
    Check(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), db, "journal");
    Check(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db, "sync");
    return db;
}

void Exec(sqlite3* db, const std::string& sql) {
    Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "script");
}

std::string Stamp(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// The event time of row i: 1000 events a day from 2024-01-01 00:00:10, so
// that every day holds exactly 1000 and none falls on a midnight.
std::time_t EventTime(long i) {
    constexpr std::time_t kStart = 1704067200 + 10;  // 2024-01-01 00:00:10 UTC
    return kStart + static_cast<std::time_t>(i * 86400 / 1000);
}

double RawInserts(sqlite3* db, int count, int round) {
    char sql[512];
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::snprintf(sql, sizeof sql, kRawInsert, kEventIds[i % 20], "USB",
                      Stamp(EventTime(i + round * count)).c_str(), "AC Fail");
        sqlite3_stmt* statement = nullptr;
        Check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db, "prepare insert");
        Check(sqlite3_step(statement), db, "insert");
        sqlite3_finalize(statement);
    }
    return Ms(Clock::now() - start);
}

double FacadeInserts(COvDB& db, int count, int round) {
    char sql[512];
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::snprintf(sql, sizeof sql, kJetInsert, kEventIds[i % 20], "USB",
                      Stamp(EventTime(i + round * count)).c_str(), "AC Fail");
        if (db.ExecuteSQL(sql) == 0) {
            std::fprintf(stderr, "db_bench: facade insert failed\n");
            std::exit(1);
        }
    }
    return Ms(Clock::now() - start);
}

// What the viewer keeps of a row: its texts and numbers, summed so that
// nothing can be optimised away.
struct Walk {
    long rows = 0;
    long bytes = 0;
};

double RawViewer(sqlite3* db, const std::string& from, const std::string& to, Walk* walk) {
    char sql[512];
    auto start = Clock::now();
    std::snprintf(sql, sizeof sql, kRawViewer, from.c_str(), to.c_str());
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db, "prepare select");
    std::string ip, date, memo, desc;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        long id = sqlite3_column_int(statement, 0);
        ip = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        date = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        memo = reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
        long level = sqlite3_column_int(statement, 4);
        desc = reinterpret_cast<const char*>(sqlite3_column_text(statement, 5));
        ++walk->rows;
        walk->bytes +=
            id + level + static_cast<long>(ip.size() + date.size() + memo.size() + desc.size());
    }
    Check(rc, db, "select");
    sqlite3_finalize(statement);
    return Ms(Clock::now() - start);
}

// Also reports how much of the time Open took (query and result copy).
double FacadeViewer(COvDB& db, const std::string& from, const std::string& to, Walk* walk,
                    double* openMs) {
    char sql[512];
    auto start = Clock::now();
    std::snprintf(sql, sizeof sql, kJetViewer, from.c_str(), to.c_str());
    if (db.Open(sql) == 0) {
        std::fprintf(stderr, "db_bench: facade select failed\n");
        std::exit(1);
    }
    *openMs = Ms(Clock::now() - start);
    db.MoveFirst();
    const int count = db.GetRecordCount();
    std::string ip, date, memo, desc;
    for (int i = 0; i < count; ++i) {
        long id = db.GetIntValue("e_id");
        ip = db.GetStringValue("e_ip");
        date = db.GetStringValue("e_date");
        memo = db.GetStringValue("e_memo");
        long level = db.GetIntValue("ET_level");
        desc = db.GetStringValue("ET_desc");
        ++walk->rows;
        walk->bytes +=
            id + level + static_cast<long>(ip.size() + date.size() + memo.size() + desc.size());
        db.MoveNext();
    }
    return Ms(Clock::now() - start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(const char* what, const std::vector<double>& raw, const std::vector<double>& facade,
            double goal) {
    const double r = Median(raw);
    const double f = Median(facade);
    std::printf("%-28s raw %9.2f ms   facade %9.2f ms   ratio %.3f (goal <= %.2f) %s\n", what, r, f,
                f / r, goal, f / r <= goal ? "ok" : "SLOWER THAN GOAL");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each result as soon as it is known
    int inserts = 10000;
    long events = 1000000;
    int rounds = 3;
    std::string dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--inserts") == 0) {
            inserts = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--events") == 0) {
            events = std::atol(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--dir") == 0) {
            dir = argv[i + 1];
        }
    }
    bool ownDir = dir.empty();
    if (ownDir) {
        char pattern[] = "/tmp/aw_db_bench_XXXXXX";
        dir = mkdtemp(pattern);
    }
    const std::string file = dir + "/gridwarden.mdb";
    std::filesystem::remove(file);
    const std::string schema = ReadFile(AW_SCHEMA_SQL);
    const std::string catalogue = ReadFile(AW_CATALOGUE_SQL);
    sqlite3* raw = OpenRaw(file);
    Exec(raw, schema);
    Exec(raw, catalogue);

    COvDB facade;
    const std::string connection = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file;
    if (facade.Connect(connection.c_str()) == 0) {
        std::fprintf(stderr, "db_bench: facade cannot open %s\n", file.c_str());
        return 1;
    }
    std::printf("SQLite %s, file %s, synchronous=FULL, rollback journal\n", sqlite3_libversion(),
                file.c_str());

    // (a) Inserts, one statement each, alternating sides round by round.
    std::vector<double> rawInsert, facadeInsert;
    for (int round = 0; round < rounds; ++round) {
        rawInsert.push_back(RawInserts(raw, inserts, 2 * round));
        facadeInsert.push_back(FacadeInserts(facade, inserts, 2 * round + 1));
    }
    char label[64];
    std::snprintf(label, sizeof label, "(a) %d inserts", inserts);
    Report(label, rawInsert, facadeInsert, 1.3);

    // (b) The viewer's select on a table of `events` rows, a 30-day window.
    Exec(raw, "DELETE FROM T_Event");
    {
        Exec(raw, "BEGIN");
        sqlite3_stmt* insert = nullptr;
        Check(
            sqlite3_prepare_v2(raw, "insert into t_event(et_id,e_ip,e_date,e_memo) values(?,?,?,?)",
                               -1, &insert, nullptr),
            raw, "prepare fill");
        for (long i = 0; i < events; ++i) {
            const std::string stamp = Stamp(EventTime(i));
            sqlite3_bind_int(insert, 1, kEventIds[i % 20]);
            sqlite3_bind_text(insert, 2, "USB", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, stamp.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, "Event recorded by the benchmark", -1, SQLITE_STATIC);
            Check(sqlite3_step(insert), raw, "fill");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec(raw, "COMMIT");
    }
    // Days 500 to 529 of the table: the viewer's texts and SQLite's.
    std::tm first{}, last{};
    const std::time_t day0 = 1704067200 + 500L * 86400;
    const std::time_t day29 = day0 + 29L * 86400;
    gmtime_r(&day0, &first);
    gmtime_r(&day29, &last);
    char jetFrom[64], jetTo[64];
    std::snprintf(jetFrom, sizeof jetFrom, "%d-%d-%d 0:0:0", first.tm_year + 1900, first.tm_mon + 1,
                  first.tm_mday);
    std::snprintf(jetTo, sizeof jetTo, "%d-%d-%d 23:59:59", last.tm_year + 1900, last.tm_mon + 1,
                  last.tm_mday);
    const std::string rawFrom = Stamp(day0);
    const std::string rawTo = Stamp(day29 + 86399);

    std::vector<double> rawSelect, facadeSelect, facadeOpen;
    Walk rawWalk, facadeWalk;
    for (int round = 0; round < std::max(rounds, 5); ++round) {
        rawWalk = {};
        facadeWalk = {};
        rawSelect.push_back(RawViewer(raw, rawFrom, rawTo, &rawWalk));
        double openMs = 0;
        facadeSelect.push_back(FacadeViewer(facade, jetFrom, jetTo, &facadeWalk, &openMs));
        facadeOpen.push_back(openMs);
    }
    if (rawWalk.rows != facadeWalk.rows || rawWalk.bytes != facadeWalk.bytes) {
        std::fprintf(stderr, "db_bench: the two sides read different rows (%ld / %ld)\n",
                     rawWalk.rows, facadeWalk.rows);
        return 1;
    }
    std::snprintf(label, sizeof label, "(b) select %ld of %ld", facadeWalk.rows, events);
    Report(label, rawSelect, facadeSelect, 1.3);
    std::printf("%-28s facade Open %.2f ms, walk %.2f ms\n", "(b) facade split", Median(facadeOpen),
                Median(facadeSelect) - Median(facadeOpen));
    std::printf("%-28s facade %.2f ms (goal < 100 ms) %s\n", "(b) viewer query",
                Median(facadeSelect), Median(facadeSelect) < 100 ? "ok" : "SLOWER THAN GOAL");

    sqlite3_close(raw);
    if (ownDir) {
        std::filesystem::remove_all(dir);
    }
    return 0;
}
