// The counted-send controls.
#include "gwconfig/countedsendcontrols.h"

#include <QLabel>

#include "gwconfig/gwconfigstrings.h"

CCountedSendControls::CCountedSendControls(QWidget* page, const QString& switchText,
                                           const QString& countLabel)
    : m_pPage(page),
      m_countLabel(countLabel),
      m_pSwitch(new QCheckBox(switchText, page)),
      m_pCount(new QLineEdit(page)),
      m_pRunner(new CSendTestRunner(page)) {
    m_pSwitch->setObjectName("enable");
    m_pCount->setObjectName("times");
    m_pCount->setMaximumWidth(80);
}

QHBoxLayout* CCountedSendControls::CountRow() const {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(m_countLabel, m_pPage));
    row->addWidget(m_pCount);
    row->addStretch(1);
    return row;
}

QHBoxLayout* CCountedSendControls::TestRow() {
    m_pTest = new QPushButton(QString::fromUtf8(ConfigText(kStrSendTest)), m_pPage);
    m_pTest->setObjectName("sendTest");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_pTest);
    return row;
}
