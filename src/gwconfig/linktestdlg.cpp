// The link test's progress.
#include "gwconfig/linktestdlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "gwconfig/gwconfiglibrary.h"

CLinkTestDlg::CLinkTestDlg(QWidget* parent)
    : CConfigDialog("Searching UPS..", Kind::kNested, parent) {
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("progress");
    m_pProgress->setRange(0, kSteps);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Testing the link to the UPS, please wait...", this));
    layout->addWidget(m_pProgress);
    setMinimumWidth(360);
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &CLinkTestDlg::Step);
    m_pTimer->start(CGwConfigLibrary::ProgressStepMs());
    Translate();
}

void CLinkTestDlg::Step() {
    m_pProgress->setValue(m_pProgress->value() + 1);
    if (m_pProgress->value() >= kSteps) {
        m_pTimer->stop();
        accept();
    }
}
