// Measures the history window over a month of one-minute samples (43 200
// rows of T_History): from opening the window to the chart drawn, against
// the bare query that reads the same rows through the database facade in
// the same run. Goal: under 100 ms, and at most twice the bare query.
//
//   history_chart_bench [--rounds N] [--dir DIR]
#include <QApplication>
#include <QChartView>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "eventdb/historytable.h"
#include "gwconfig/historychartdlg.h"
#include "gwconfig/historyseries.h"
#include "ovdb/ovdb.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kSamples = 30 * 24 * 60;

void Fill(COvDB& db, long long now) {
    db.ExecuteSQL("BEGIN");
    for (int i = 0; i < kSamples; ++i) {
        const long long t = now - static_cast<long long>(kSamples - i) * 60;
        const std::string sql =
            "insert into T_History(H_date,H_srdy,H_srpl,H_scdy,H_scpl,H_scfz,H_dcrl,H_jnwd,H_Dcdy,"
            "H_sdsrzs,H_dcdyzs,H_plzs,H_gzzs,H_upslxzs,H_csztzs,H_gjjhzs,H_lbjhzs,H_upsdxzs,H_IP) "
            "values(#" +
            CHistorySeries::DateText(t) + "#," + std::to_string(225 + i % 11) + ",50," +
            std::to_string(229 + i % 3) + ",50," + std::to_string(20 + i % 30) + "," +
            std::to_string(100 - i % 7) + ",30,27,0,0,0,0,1,0,0,0,0,'127.0.0.1')";
        if (db.ExecuteSQL(sql.c_str()) == 0) {
            std::fprintf(stderr, "history_chart_bench: insert failed\n");
            std::exit(1);
        }
    }
    for (int day = 1; day < 30; day += 3) {
        const std::string sql =
            "insert into T_Event(et_id,e_ip,e_date,e_memo) values(1058,"
            "'127.0.0.1',#" +
            CHistorySeries::DateText(now - day * 86400LL) + "#,'')";
        db.ExecuteSQL(sql.c_str());
    }
    db.ExecuteSQL("COMMIT");
}

// What any reader of the month pays: the bounded query and each row's fields.
double BareQuery(COvDB& db, long long now) {
    const Clock::time_point start = Clock::now();
    const SYSTEMTIME from = CHistorySeries::NaiveTime(now - 30 * 86400LL);
    const SYSTEMTIME to = CHistorySeries::NaiveTime(now);
    db.Open(CHistoryTable::SamplesStatement(CHistoryTable::Columns::kChart, from, &to).c_str());
    double sum = 0;
    for (db.MoveFirst(); db.IsEof() == 0; db.MoveNext()) {
        sum += db.GetFloatValue("H_srdy") + db.GetFloatValue("H_scdy") +
               db.GetFloatValue("H_scfz") + db.GetFloatValue("H_dcrl") +
               static_cast<double>(std::strlen(db.GetStringValue("H_date")));
    }
    const double ms = Ms(Clock::now() - start);
    if (sum <= 0) {
        std::fprintf(stderr, "history_chart_bench: the query read nothing\n");
        std::exit(1);
    }
    return ms;
}

// Sees the chart's first paint.
class PaintSeen : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }
};

double OpenAndDraw(COvDB& db, long long now) {
    const Clock::time_point start = Clock::now();
    CHistoryChartDlg dialog(
        &db, [now] { return now; }, HistorySpan::kMonth);
    PaintSeen seen;
    dialog.View()->viewport()->installEventFilter(&seen);
    dialog.show();
    // Drawn: the window shown and the chart painted once, as a user sees it.
    while (!seen.painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double ms = Ms(Clock::now() - start);
    if (dialog.Data().Size() != static_cast<std::size_t>(kSamples)) {
        std::fprintf(stderr, "history_chart_bench: the chart did not show the month (%zu rows)\n",
                     dialog.Data().Size());
        std::exit(1);
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    std::string dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--dir") == 0) {
            dir = argv[i + 1];
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    namespace fs = std::filesystem;
    if (dir.empty()) {
        char pattern[] = "/tmp/aw_chartbench_XXXXXX";
        dir = mkdtemp(pattern);
    } else {
        fs::create_directories(dir);
    }
    const std::string file = dir + "/gridwarden.mdb";
    fs::copy_file(AW_BUILT_DATABASE, file, fs::copy_options::overwrite_existing);
    COvDB db;
    if (db.Connect(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file).c_str()) == 0) {
        std::fprintf(stderr, "history_chart_bench: cannot open %s\n", file.c_str());
        return 1;
    }
    long long now = 0;
    CHistorySeries::ParseDate("2026-06-30 12:00:00", &now);
    Fill(db, now);

    // A warm-up round of each, then the best of the rounds.
    BareQuery(db, now);
    OpenAndDraw(db, now);
    double query = 1e9;
    double chart = 1e9;
    for (int r = 0; r < rounds; ++r) {
        query = std::min(query, BareQuery(db, now));
        chart = std::min(chart, OpenAndDraw(db, now));
    }
    const double ratio = chart / query;
    std::printf("history_chart_bench: %d samples, best of %d rounds\n", kSamples, rounds);
    std::printf("  bare query (read every row's fields): %8.2f ms\n", query);
    std::printf("  open the window to the chart drawn:   %8.2f ms\n", chart);
    std::printf("  ratio chart / query:                  %8.2f\n", ratio);
    const bool met = chart < 100.0 && ratio <= 2.0;
    std::printf("  goal (under 100 ms, at most 2x the query): %s\n", met ? "met" : "missed");
    if (dir.rfind("/tmp/aw_chartbench_", 0) == 0) {
        fs::remove_all(dir);
    }
    return met ? 0 : 2;
}
