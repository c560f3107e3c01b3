// The history page's widgets.
#include "gwconfig/historypage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gwconfig/historypagemodel.h"

CHistoryPage::CHistoryPage(CHistoryPageModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    m_pRecord = new QCheckBox("Record UPS history data", this);
    m_pRecord->setObjectName("record");
    m_pInterval = new QLineEdit(this);
    m_pInterval->setObjectName("interval");
    m_pInterval->setMaximumWidth(80);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Interval:", this));
    row->addWidget(m_pInterval);
    row->addWidget(new QLabel("Minutes", this));
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pRecord);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(m_pRecord, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetRecord(on);
        Refresh();
    });
    connect(m_pInterval, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.interval = text.toStdString(); });
    Refresh();
}

void CHistoryPage::Refresh() {
    const QSignalBlocker block(m_pRecord);
    m_pRecord->setChecked(m_model.Record());
    m_pInterval->setText(QString::fromStdString(m_model.interval));
    m_pInterval->setEnabled(m_model.IntervalEnabled());
}
