// The link test's progress.
#include "gwconfig/linktestdlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gwconfig/gwconfiglibrary.h"

namespace {

constexpr int kLookMs = 100;

}  // namespace

CLinkTestDlg::CLinkTestDlg(std::function<bool()> answered, QWidget* parent)
    : CConfigDialog("Searching UPS..", Kind::kNested, parent), m_answered(std::move(answered)) {
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("progress");
    m_pProgress->setRange(0, kSteps);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_pCancel = buttons->button(QDialogButtonBox::Cancel);
    m_pCancel->setText("Cancel");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Testing the link to the UPS, please wait...", this));
    layout->addWidget(m_pProgress);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &CLinkTestDlg::Step);
    m_pTimer->start(CGwConfigLibrary::ProgressStepMs());
    m_pLook = new QTimer(this);
    connect(m_pLook, &QTimer::timeout, this, [this] {
        if (m_answered && m_answered()) {
            m_pTimer->stop();
            m_pLook->stop();
            accept();
        }
    });
    m_pLook->start(kLookMs);
    Translate();
}

void CLinkTestDlg::Step() {
    m_pProgress->setValue(m_pProgress->value() + 1);
    if (m_pProgress->value() >= kSteps) {
        m_pTimer->stop();
        m_pLook->stop();
        accept();
    }
}
