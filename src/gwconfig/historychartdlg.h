// CHistoryChartDlg: "History": how the input and output voltage, the load
// and the battery capacity went over the last 24 hours, 7 days or 30 days,
// from the stored samples, with the crisis events recorded in that time
// marked along the top. Without samples it says how to start recording.
// The time axis' ticks fall on whole hours, or at midnight for the days,
// labelled in the user's own form of times and dates; the percentages on
// the right line up with the volts' grid.
#pragma once

#include <QStringList>
#include <functional>
#include <map>
#include <string>

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/historyseries.h"

class COvDB;
class QCategoryAxis;
class QChart;
class QValueAxis;
class QChartView;
class QComboBox;
class QLabel;

class AW_EXPORT CHistoryChartDlg : public CConfigDialog {
    Q_OBJECT
public:
    using Clock = std::function<long long()>;  // now, as naive seconds

    // The library's database and the local clock.
    explicit CHistoryChartDlg(QWidget* parent = nullptr);
    // db may be null (nothing can be shown); now gives the period's end.
    CHistoryChartDlg(COvDB* db, Clock now, HistorySpan span, QWidget* parent = nullptr);

    // Reads and draws the period ending now.
    void Show(HistorySpan span);

    QChartView* View() const { return m_pView; }
    QLabel* Status() const { return m_pStatus; }
    QComboBox* Span() const { return m_pSpan; }
    const HistoryData& Data() const { return m_data; }
    // Points drawn per series (input, output, load, capacity) and markers.
    std::vector<int> PointCounts() const;
    // The time axis' labels, left to right, and the ranges of the two value
    // axes with their number of intervals.
    QStringList TimeLabels() const;
    struct ValueScale {
        double top;
        int intervals;
    };
    ValueScale VoltScale() const;
    ValueScale PercentScale() const;

    // The local wall clock as naive seconds.
    static long long LocalNow();

private:
    void Build(HistorySpan span);

    COvDB* m_pDb;
    Clock m_now;
    HistoryData m_data;
    std::map<UINT, std::string> m_eventNames;
    QChartView* m_pView = nullptr;
    QChart* m_pChart = nullptr;
    QCategoryAxis* m_pTime = nullptr;
    QValueAxis* m_pVolt = nullptr;
    QValueAxis* m_pPercent = nullptr;
    QComboBox* m_pSpan = nullptr;
    QLabel* m_pStatus = nullptr;
};
