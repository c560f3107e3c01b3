// The history page's widgets.
#include "gwconfig/historypage.h"

#include <QCheckBox>
#include <QGridLayout>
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
    m_pKeep = new QLineEdit(this);
    m_pKeep->setObjectName("keepDays");
    m_pKeep->setMaximumWidth(80);
    // The two fields one under the other, their labels and units beside.
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("Interval:", this), 0, 0);
    fields->addWidget(m_pInterval, 0, 1);
    fields->addWidget(new QLabel("Minutes", this), 0, 2);
    fields->addWidget(new QLabel("Keep the history for:", this), 1, 0);
    fields->addWidget(m_pKeep, 1, 1);
    fields->addWidget(new QLabel("Days (0: for ever)", this), 1, 2);
    fields->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pRecord);
    layout->addLayout(fields);
    layout->addStretch(1);
    connect(m_pRecord, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetRecord(on);
        Refresh();
    });
    connect(m_pInterval, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.interval = text.toStdString(); });
    connect(m_pKeep, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.keepDays = text.toStdString(); });
    Refresh();
}

void CHistoryPage::Refresh() {
    const QSignalBlocker block(m_pRecord);
    m_pRecord->setChecked(m_model.Record());
    m_pInterval->setText(QString::fromStdString(m_model.interval));
    m_pInterval->setEnabled(m_model.IntervalEnabled());
    m_pKeep->setText(QString::fromStdString(m_model.keepDays));
}
