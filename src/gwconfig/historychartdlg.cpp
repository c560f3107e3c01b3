// The history chart.
#include "gwconfig/historychartdlg.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTimeZone>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>
#include <ctime>

#include "gwconfig/gwconfiglibrary.h"
#include "ovapi/localsystemtime.h"
#include "ovtranslate/translate.h"

namespace {

// Columns the series are thinned to: a lowest and a highest point every
// three pixels or so of the chart, which no eye tells from every sample and
// which keeps a month's chart as quick to draw as a day's.
constexpr int kColumns = 300;

QString Tr(const char* text) {
    return QString::fromUtf8(GetTranslateText(text));
}

// Room at either end of the time axis, a sixtieth of the span, so that a
// mark at the very start or end is drawn whole.
constexpr long long kEdgeShare = 60;
// The volts' grid goes in steps of this.
constexpr int kVoltStep = 50;
// The percentages reach at least this, with room above 100 for the marks.
constexpr int kPercentTop = 110;
constexpr double kMarkAt = 106;

// The locale's short date without its year ("dd.MM.", "M/d", "MM-dd"):
// the year goes with its separators, but for the dot that closes the month
// of a date written day first.
QString DayMonthFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    const bool dotted = format.contains(QStringLiteral("M.y"));
    static const QRegularExpression year(QStringLiteral("[^dM]*y+[^dM]*"));
    format.remove(year);
    if (dotted && !format.endsWith('.')) {
        format += '.';
    }
    return format.contains('d') && format.contains('M') ? format : QStringLiteral("dd.MM.");
}

// The wall-clock date and time of naive seconds.
QDateTime Wall(long long naive) {
    return QDateTime::fromSecsSinceEpoch(naive, QTimeZone::utc());
}

// Dark text on light windows and the other way round.
bool DarkPalette(const QWidget* w) {
    return w->palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

CHistoryChartDlg::CHistoryChartDlg(QWidget* parent)
    : CConfigDialog("History", Kind::kTopLevel, parent),
      m_pDb(CGwConfigLibrary::DatabaseConnected() ? CGwConfigLibrary::Database() : nullptr),
      m_now(&CHistoryChartDlg::LocalNow) {
    Build(HistorySpan::kDay);
}

CHistoryChartDlg::CHistoryChartDlg(COvDB* db, Clock now, HistorySpan span, QWidget* parent)
    : CConfigDialog("History", Kind::kTopLevel, parent), m_pDb(db), m_now(std::move(now)) {
    Build(span);
}

long long CHistoryChartDlg::LocalNow() {
    return CHistorySeries::NaiveSeconds(LocalSystemTime(std::time(nullptr)));
}

void CHistoryChartDlg::Build(HistorySpan span) {
    m_pSpan = new QComboBox(this);
    m_pSpan->setObjectName("span");
    m_pSpan->addItem("Last 24 hours", static_cast<int>(HistorySpan::kDay));
    m_pSpan->addItem("Last 7 days", static_cast<int>(HistorySpan::kWeek));
    m_pSpan->addItem("Last 30 days", static_cast<int>(HistorySpan::kMonth));
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName("status");
    m_pStatus->setWordWrap(true);
    auto* close = new QPushButton("Close", this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    m_pChart = new QChart;
    m_pChart->setTheme(DarkPalette(this) ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    m_pChart->legend()->setAlignment(Qt::AlignBottom);
    m_pTime = new QCategoryAxis;
    m_pTime->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_pVolt = new QValueAxis;
    m_pVolt->setTitleText(Tr("Voltage (V)"));
    m_pVolt->setLabelFormat("%.0f");
    m_pVolt->setTickType(QValueAxis::TicksDynamic);
    m_pVolt->setTickAnchor(0);
    m_pVolt->setTickInterval(50);
    m_pPercent = new QValueAxis;
    m_pPercent->setTitleText(Tr("Load, battery (%)"));
    // Room above 100 % for the event marks; labels every 20 %.
    m_pPercent->setTickType(QValueAxis::TicksDynamic);
    m_pPercent->setTickAnchor(0);
    m_pPercent->setLabelFormat("%.0f");
    // One set of grid lines, the volts': a second set a few pixels off
    // each of them reads as a blur.
    m_pPercent->setGridLineVisible(false);
    m_pPercent->setMinorGridLineVisible(false);
    m_pChart->addAxis(m_pTime, Qt::AlignBottom);
    m_pChart->addAxis(m_pVolt, Qt::AlignLeft);
    m_pChart->addAxis(m_pPercent, Qt::AlignRight);
    m_pView = new QChartView(m_pChart, this);
    m_pView->setObjectName("chart");
    m_pView->setRenderHint(QPainter::Antialiasing);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Period:", this));
    top->addWidget(m_pSpan);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_pStatus, 1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pView, 1);
    layout->addLayout(bottom);
    resize(900, 560);

    Translate();
    connect(m_pSpan, &QComboBox::activated, this, [this](int index) {
        Show(static_cast<HistorySpan>(m_pSpan->itemData(index).toInt()));
    });
    Show(span);
}

void CHistoryChartDlg::Show(HistorySpan span) {
    const long long to = m_now();
    const long long from = to - static_cast<long long>(span) * 86400;
    m_data = HistoryData();
    bool read = m_pDb != nullptr && CHistorySeries::Read(*m_pDb, from, to, &m_data);
    if (read && m_eventNames.empty()) {
        m_eventNames = CHistorySeries::EventNames(*m_pDb);
    }

    m_pChart->removeAllSeries();
    // A tick every three hours on the hour (the date at midnight), or at
    // midnight of every day or fifth day, in the user's form.
    CLocalEpoch epoch;
    const long long margin = (to - from) / kEdgeShare;
    for (const QString& label : m_pTime->categoriesLabels()) {
        m_pTime->remove(label);
    }
    m_pTime->setRange(static_cast<qreal>(epoch.Ms(from - margin)),
                      static_cast<qreal>(epoch.Ms(to + margin)));
    m_pTime->setStartValue(static_cast<qreal>(epoch.Ms(from - margin)));
    const QLocale locale;
    const QString dayMonth = DayMonthFormat(locale);
    for (long long t : CHistorySeries::TickTimes(from, to, CHistorySeries::TickStep(span))) {
        const QDateTime wall = Wall(t);
        const bool date = span != HistorySpan::kDay || t % 86400 == 0;
        m_pTime->append(date ? wall.date().toString(dayMonth)
                             : locale.toString(wall.time(), QLocale::ShortFormat),
                        static_cast<qreal>(epoch.Ms(t)));
    }
    QCategoryAxis* timeAxis = m_pTime;
    QValueAxis* voltAxis = m_pVolt;
    QValueAxis* percentAxis = m_pPercent;
    for (int i = 0; i < m_pSpan->count(); ++i) {
        if (m_pSpan->itemData(i).toInt() == static_cast<int>(span)) {
            m_pSpan->setCurrentIndex(i);
        }
    }

    float voltHigh = 0;
    auto add = [&](const char* name, const std::vector<float>& values, QValueAxis* axis,
                   QColor colour) {
        auto* series = new QLineSeries;
        series->setName(Tr(name));
        QPen pen(colour);
        pen.setWidthF(1.6);
        series->setPen(pen);
        QList<QPointF> points;
        for (const ChartPoint& p :
             CHistorySeries::Decimate(m_data.times, values, from, to, kColumns)) {
            points.append(QPointF(static_cast<qreal>(epoch.Ms(p.time)), p.value));
            if (axis == voltAxis) {
                voltHigh = std::max(voltHigh, p.value);
            }
        }
        series->replace(points);
        m_pChart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(axis);
    };
    add("Input voltage", m_data.inputVoltage, voltAxis, QColor(0x1f, 0x77, 0xb4));
    add("Output voltage", m_data.outputVoltage, voltAxis, QColor(0x2c, 0xa0, 0x2c));
    add("Load", m_data.load, percentAxis, QColor(0xff, 0x7f, 0x0e));
    add("Battery capacity", m_data.capacity, percentAxis, QColor(0x94, 0x67, 0xbd));
    // Volts in steps of 50, the mains' usual level well inside; the
    // percentages in as many steps, so that their ticks sit on the grid.
    const double voltTop =
        voltHigh > 0 ? std::ceil(voltHigh * 1.12 / kVoltStep) * kVoltStep : 5 * kVoltStep;
    voltAxis->setRange(0, voltTop);
    voltAxis->setTickInterval(kVoltStep);
    const int intervals = static_cast<int>(voltTop / kVoltStep);
    const int percentStep =
        static_cast<int>(std::ceil(static_cast<double>(kPercentTop) / intervals / 5)) * 5;
    percentAxis->setRange(0, percentStep * intervals);
    percentAxis->setTickInterval(percentStep);

    auto* events = new QScatterSeries;
    events->setName(Tr("Crisis events"));
    events->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    events->setMarkerSize(12);
    events->setColor(QColor(0xd6, 0x27, 0x28));
    events->setBorderColor(QColor(0xd6, 0x27, 0x28));
    for (const HistoryData::Event& e : m_data.events) {
        events->append(static_cast<qreal>(epoch.Ms(e.time)), kMarkAt);
    }
    m_pChart->addSeries(events);
    events->attachAxis(timeAxis);
    events->attachAxis(percentAxis);
    // A mark tells what happened when the pointer rests on it.
    connect(events, &QScatterSeries::hovered, this, [this, events](const QPointF& point, bool on) {
        if (!on) {
            QToolTip::hideText();
            return;
        }
        const QList<QPointF> points = events->points();
        const qsizetype i = points.indexOf(point);
        if (i < 0 || static_cast<std::size_t>(i) >= m_data.events.size()) {
            return;
        }
        const HistoryData::Event& e = m_data.events[static_cast<std::size_t>(i)];
        const auto name = m_eventNames.find(e.id);
        // Kept while the pointer is over the mark.
        const QPoint at = m_pView->mapFromScene(m_pChart->mapToPosition(point, events));
        const int r = static_cast<int>(events->markerSize() / 2) + 3;
        QToolTip::showText(m_pView->mapToGlobal(at),
                           QString::fromStdString(CHistorySeries::DateText(e.time)) + "\n" +
                               (name != m_eventNames.end() ? QString::fromStdString(name->second)
                                                           : QString::number(e.id)),
                           m_pView, QRect(at - QPoint(r, r), QSize(2 * r, 2 * r)));
    });

    if (m_pDb == nullptr || !read) {
        m_pStatus->setText(Tr("The event database cannot be read, so no history can be shown."));
    } else if (m_data.Size() == 0) {
        m_pStatus->setText(
            Tr("No history was recorded in this period. Switch on \"Record UPS history data\" "
               "under System Setting, History data setting of saving."));
    } else {
        QString text =
            m_data.events.size() == 1
                ? Tr("%1 samples, 1 crisis event").arg(m_data.Size())
                : Tr("%1 samples, %2 crisis events").arg(m_data.Size()).arg(m_data.events.size());
        m_pStatus->setText(text);
    }
}

std::vector<int> CHistoryChartDlg::PointCounts() const {
    std::vector<int> counts;
    for (QAbstractSeries* s : m_pChart->series()) {
        if (auto* xy = qobject_cast<QXYSeries*>(s)) {
            counts.push_back(static_cast<int>(xy->count()));
        }
    }
    return counts;
}

QStringList CHistoryChartDlg::TimeLabels() const {
    return m_pTime->categoriesLabels();
}

CHistoryChartDlg::ValueScale CHistoryChartDlg::VoltScale() const {
    return {m_pVolt->max(),
            static_cast<int>(std::lround(m_pVolt->max() / m_pVolt->tickInterval()))};
}

CHistoryChartDlg::ValueScale CHistoryChartDlg::PercentScale() const {
    return {m_pPercent->max(),
            static_cast<int>(std::lround(m_pPercent->max() / m_pPercent->tickInterval()))};
}
