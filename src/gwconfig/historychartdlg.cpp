// The history chart.
#include "gwconfig/historychartdlg.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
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
    m_pTime = new QDateTimeAxis;
    m_pVolt = new QValueAxis;
    m_pVolt->setTitleText(Tr("Voltage (V)"));
    m_pVolt->setLabelFormat("%.0f");
    m_pVolt->setTickType(QValueAxis::TicksDynamic);
    m_pVolt->setTickAnchor(0);
    m_pVolt->setTickInterval(50);
    m_pPercent = new QValueAxis;
    m_pPercent->setTitleText(Tr("Load, battery (%)"));
    // Room above 100 % for the event marks; labels every 20 %.
    m_pPercent->setRange(0, 112);
    m_pPercent->setTickType(QValueAxis::TicksDynamic);
    m_pPercent->setTickAnchor(0);
    m_pPercent->setTickInterval(20);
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
    // Dates only beyond a day; a tick every three hours, a day or five days.
    CLocalEpoch epoch;
    m_pTime->setFormat(span == HistorySpan::kDay ? "HH:mm" : "dd.MM.");
    m_pTime->setTickCount(span == HistorySpan::kDay ? 9 : span == HistorySpan::kWeek ? 8 : 7);
    m_pTime->setRange(QDateTime::fromMSecsSinceEpoch(epoch.Ms(from)),
                      QDateTime::fromMSecsSinceEpoch(epoch.Ms(to)));
    QDateTimeAxis* timeAxis = m_pTime;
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
    // Volts in steps of 50, the mains' usual level well inside.
    const double voltTop = voltHigh > 0 ? std::ceil(voltHigh * 1.12 / 50) * 50 : 250;
    voltAxis->setRange(0, voltTop);

    auto* events = new QScatterSeries;
    events->setName(Tr("Crisis events"));
    events->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    events->setMarkerSize(12);
    events->setColor(QColor(0xd6, 0x27, 0x28));
    events->setBorderColor(QColor(0xd6, 0x27, 0x28));
    for (const HistoryData::Event& e : m_data.events) {
        events->append(static_cast<qreal>(epoch.Ms(e.time)), 106);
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
        QToolTip::showText(QCursor::pos(),
                           QString::fromStdString(CHistorySeries::DateText(e.time)) + "\n" +
                               (name != m_eventNames.end() ? QString::fromStdString(name->second)
                                                           : QString::number(e.id)));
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
