// Guards the history window as a person meets it (offscreen): a day, a week
// and a month of stored samples drawn as four series thinned to the chart's
// width, the crisis events marked, the period chosen from its list, the
// time axis' ticks on whole hours and at midnight in the locale's form and
// the percentages' ticks on the volts' grid, and a plain sentence instead
// of an empty chart when nothing was recorded or the database cannot be
// read. Screenshots land in screenshots/.
#include "gwconfig/historychartdlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <filesystem>

#include "contracts/events.h"
#include "ovdb/dbsettings.h"
#include "ovdb/ovdb.h"
#include "support/tempdir.h"

namespace {

void Screenshot(QWidget* w, const char* name) {
    QDir().mkpath(AW_SCREENSHOT_DIR);
    // The chart lays its axes out on the event loop.
    QCoreApplication::processEvents();
    w->grab().save(QString(AW_SCREENSHOT_DIR) + "/" + name + ".png");
}

class HistoryChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(AW_BUILT_DATABASE, m_home.file("gridwarden.mdb"));
        ASSERT_EQ(ConnectConfigured(m_db), 1);
        ASSERT_TRUE(CHistorySeries::ParseDate("2026-05-31 12:34:00", &m_now));
    }
    // One sample every `every` seconds over the days before now, in one
    // transaction; the mains fail for an hour a day before now.
    void Fill(int days, int every) {
        ASSERT_EQ(m_db.ExecuteSQL("BEGIN"), 1);
        for (long long t = m_now - days * 86400LL; t <= m_now; t += every) {
            const long long ago = m_now - t;
            const bool outage = ago > 86400 && ago < 86400 + 3600;
            const double phase = static_cast<double>(t % 86400) / 86400.0;
            const std::string sql =
                "insert into T_History(H_date,H_srdy,H_scdy,H_scfz,H_dcrl) values(#" +
                CHistorySeries::DateText(t) + "#," +
                (outage ? "0" : std::to_string(228 + 4 * phase)) + ",230," +
                std::to_string(20 + 15 * phase) + "," + (outage ? "60" : "100") + ")";
            ASSERT_EQ(m_db.ExecuteSQL(sql.c_str()), 1);
        }
        ASSERT_EQ(m_db.ExecuteSQL("COMMIT"), 1);
        Event(m_now - 86400 - 3500, kEventMainsFailed);
        Event(m_now - 86400 - 100, ClearingEventOf(kEventMainsFailed));
        Event(m_now - 3 * 86400, kEventOverload);
    }
    void Event(long long t, UINT id) {
        const std::string sql = "insert into T_Event(et_id,e_ip,e_date,e_memo) values(" +
                                std::to_string(id) + ",'127.0.0.1',#" +
                                CHistorySeries::DateText(t) + "#,'')";
        ASSERT_EQ(m_db.ExecuteSQL(sql.c_str()), 1);
    }
    std::unique_ptr<CHistoryChartDlg> Open(HistorySpan span, COvDB* db) {
        auto dialog = std::make_unique<CHistoryChartDlg>(
            db, [this] { return m_now; }, span);
        dialog->show();
        return dialog;
    }

    ProgramHome m_home{"gwchart"};
    COvDB m_db;
    long long m_now = 0;
};

TEST_F(HistoryChartTest, ThePeriodsSamplesThinnedWithTheCrisisEventsMarked) {
    Fill(30, 60);
    auto dialog = Open(HistorySpan::kDay, &m_db);
    // A day of one-minute samples, thinned to the chart's columns.
    EXPECT_EQ(dialog->Data().Size(), 1441u);
    std::vector<int> counts = dialog->PointCounts();
    ASSERT_EQ(counts.size(), 5u);
    EXPECT_LE(counts[0], 600);
    EXPECT_EQ(counts[4], 0);  // no crisis in the last day
    // Opened at 12:34: ticks every three hours on the hour, the date at
    // midnight, in the locale's form (German here).
    EXPECT_EQ(dialog->TimeLabels(), (QStringList{"15:00", "18:00", "21:00", "31.05.", "03:00",
                                                 "06:00", "09:00", "12:00"}));
    EXPECT_EQ(dialog->VoltScale().intervals, dialog->PercentScale().intervals);
    EXPECT_GE(dialog->PercentScale().top, 110);
    Screenshot(dialog.get(), "history_day");

    dialog->Span()->setCurrentIndex(1);
    emit dialog->Span()->activated(1);
    EXPECT_EQ(dialog->Data().events.size(), 2u);  // the mains failure and the overload
    EXPECT_EQ(dialog->PointCounts()[4], 2);
    EXPECT_EQ(dialog->TimeLabels(),
              (QStringList{"25.05.", "26.05.", "27.05.", "28.05.", "29.05.", "30.05.", "31.05."}))
        << "at midnight";
    Screenshot(dialog.get(), "history_week");

    dialog->Show(HistorySpan::kMonth);
    EXPECT_EQ(dialog->Data().Size(), 30u * 1440 + 1);
    counts = dialog->PointCounts();
    // Thinned to the chart's columns: two points each at most.
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(counts[i], 600) << i;
        EXPECT_GE(counts[i], 300) << i;
    }
    EXPECT_NE(dialog->Status()->text().toStdString().find("43201 samples"), std::string::npos);
    Screenshot(dialog.get(), "history_month");
}

TEST_F(HistoryChartTest, NothingRecordedOrNoDatabaseIsSaidPlainly) {
    auto empty = Open(HistorySpan::kWeek, &m_db);
    EXPECT_NE(empty->Status()->text().toStdString().find("No history was recorded in this period"),
              std::string::npos);
    Screenshot(empty.get(), "history_empty");
    auto none = Open(HistorySpan::kDay, nullptr);
    EXPECT_EQ(none->Status()->text().toStdString(),
              "The event database cannot be read, so no history can be shown.");
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Dates and times in a form the test knows.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
