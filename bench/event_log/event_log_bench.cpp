// Measures the History Event Log's listing of a 30-day window on a table of
// a million events, against a baseline in the same run: the viewer's select
// read whole through the database facade, as a viewer that builds every row
// of the window before it shows one. The viewer lists the first page
// (CEventLogModel::Query) and the next one as the list scrolls
// (FetchMore). Two tables: the events spread evenly over 1000 days (a busy
// installation's history), and all of them inside the 30 days (the worst
// case for the window); windows at the newest and at the oldest end.
//
//   event_log_bench [--events N] [--rounds N] [--dir DIR]
//
// Prints the median of each and whether the first page came within 100 ms.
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

#include "gwconfig/eventlogmodel.h"
#include "ovdb/ovdb.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalMs = 100.0;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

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
        std::fprintf(stderr, "event_log_bench: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

std::string Stamp(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

constexpr std::time_t kStart = 1704067200 + 10;  // 2024-01-01 00:00:10 UTC

EventDay Day(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// A file of the schema and catalogue with `events` events over `days` days.
void Build(const std::string& file, long events, int days) {
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
          db, "open");
    Check(sqlite3_exec(db, ReadFile(AW_SCHEMA_SQL).c_str(), nullptr, nullptr, nullptr), db,
          "schema");
    Check(sqlite3_exec(db, ReadFile(AW_CATALOGUE_SQL).c_str(), nullptr, nullptr, nullptr), db,
          "catalogue");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "insert into t_event(et_id,e_ip,e_date,e_memo) values(?,?,?,?)",
                             -1, &insert, nullptr),
          db, "prepare");
    const double step = static_cast<double>(days) * 86400.0 / static_cast<double>(events);
    for (long i = 0; i < events; ++i) {
        const std::string stamp = Stamp(kStart + static_cast<std::time_t>(i * step));
        sqlite3_bind_int(insert, 1, kEventIds[i % 20]);
        sqlite3_bind_text(insert, 2, "USB", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, stamp.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, "AC Fail", -1, SQLITE_STATIC);
        Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

// The baseline: the viewer's select of the window read whole, row by row.
double Whole(COvDB& db, const EventDay& from, const EventDay& to, long* rows) {
    char sql[512];
    std::snprintf(sql, sizeof sql,
                  "SELECT e_id, e_ip, e_date, e_memo, et_level, et_desc  FROM T_Event INNER JOIN "
                  "T_Event_type ON T_Event.et_id = T_Event_type.et_id where "
                  "e_date>#%d-%d-%d 0:0:0# and e_date<#%d-%d-%d 23:59:59# order by e_id desc",
                  from.year, from.month, from.day, to.year, to.month, to.day);
    const auto start = Clock::now();
    if (db.Open(sql) == 0) {
        std::fprintf(stderr, "event_log_bench: the whole select failed\n");
        std::exit(1);
    }
    db.MoveFirst();
    const int count = db.GetRecordCount();
    std::string text;
    for (int i = 0; i < count; ++i) {
        text = db.GetStringValue("e_date");
        text = db.GetStringValue("e_memo");
        text = db.GetStringValue("ET_desc");
        db.MoveNext();
    }
    *rows = count;
    return Ms(Clock::now() - start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Measure(COvDB& db, const char* what, const EventDay& from, const EventDay& to, int rounds) {
    std::vector<double> whole, first, next;
    long rows = 0;
    std::size_t listed = 0;
    for (int r = 0; r < rounds; ++r) {
        whole.push_back(Whole(db, from, to, &rows));
        CEventLogModel model(&db);
        model.from = from;
        model.to = to;
        std::string message;
        auto start = Clock::now();
        if (!model.Query(&message)) {
            std::fprintf(stderr, "event_log_bench: %s\n", message.c_str());
            std::exit(1);
        }
        first.push_back(Ms(Clock::now() - start));
        start = Clock::now();
        model.FetchMore();
        next.push_back(Ms(Clock::now() - start));
        listed = model.Rows().size();
    }
    const double f = Median(first);
    std::printf(
        "%-34s window %7ld rows: whole %8.2f ms | first page %6.2f ms, next page %6.2f ms "
        "(%zu listed) | %.0fx faster; goal < %.0f ms %s\n",
        what, rows, Median(whole), f, Median(next), listed, Median(whole) / f, kGoalMs,
        f < kGoalMs ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    long events = 1000000;
    int rounds = 5;
    std::string dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--events") == 0) {
            events = std::atol(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--dir") == 0) {
            dir = argv[i + 1];
        }
    }
    const bool ownDir = dir.empty();
    if (ownDir) {
        char pattern[] = "/tmp/aw_event_log_bench_XXXXXX";
        dir = mkdtemp(pattern);
    }
    std::printf("SQLite %s, %ld events, median of %d rounds\n", sqlite3_libversion(), events,
                rounds);
    struct Table {
        const char* name;
        int days;
    };
    for (const Table& t : {Table{"spread", 1000}, Table{"dense", 30}}) {
        const std::string file = dir + "/" + t.name + ".mdb";
        Build(file, events, t.days);
        COvDB db;
        if (db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file).c_str()) == 0) {
            std::fprintf(stderr, "event_log_bench: cannot open %s\n", file.c_str());
            return 1;
        }
        const std::time_t last = kStart + static_cast<std::time_t>(t.days) * 86400 - 86400;
        std::string label = std::string(t.name) + ": the newest 30 days";
        Measure(db, label.c_str(), Day(last - 29 * 86400), Day(last), rounds);
        if (t.days > 30) {
            label = std::string(t.name) + ": the oldest 30 days";
            Measure(db, label.c_str(), Day(kStart), Day(kStart + 29 * 86400), rounds);
            label = std::string(t.name) + ": 30 days in the middle";
            const std::time_t middle = kStart + static_cast<std::time_t>(t.days / 2) * 86400;
            Measure(db, label.c_str(), Day(middle), Day(middle + 29 * 86400), rounds);
        }
        std::filesystem::remove(file);
    }
    if (ownDir) {
        std::filesystem::remove_all(dir);
    }
    return 0;
}
