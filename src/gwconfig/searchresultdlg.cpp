// The search result dialog.
#include "gwconfig/searchresultdlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gwconfig/configevents.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/gwconfigstrings.h"

namespace {

// The request goes out once the window is up, so that a quick answer finds
// the window that lists it.
constexpr int kRequestDelayMs = 20;
constexpr int kColumnWidth = 100;
// A search of one address has no steps: its answer is waited for this many.
constexpr int kSingleAddressSteps = 3;

}  // namespace

CSearchResultDlg::CSearchResultDlg(const CSearchModeModel& mode, QWidget* parent)
    : CConfigDialog(ConfigText(kStrSearchTitle), Kind::kNested, parent), m_mode(mode) {
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName("results");
    m_pList->setRootIsDecorated(false);
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({"IP", "Name"});
    m_pList->header()->resizeSection(0, kColumnWidth);
    m_pList->header()->resizeSection(1, kColumnWidth);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("progress");
    m_pProgress->setTextVisible(false);
    const int steps = m_mode.ProgressSteps();
    m_pProgress->setRange(0, steps > 0 ? steps : 1);
    m_pProgress->setValue(steps > 0 ? 0 : 1);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName("status");
    auto* select = new QPushButton("Select", this);
    select->setObjectName("select");
    select->setDefault(true);
    auto* quit = new QPushButton("Quit", this);
    quit->setObjectName("quit");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(select);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList);
    layout->addWidget(m_pProgress);
    layout->addWidget(m_pStatus);
    layout->addLayout(buttons);
    resize(360, 280);

    connect(select, &QPushButton::clicked, this, &CSearchResultDlg::Select);
    connect(quit, &QPushButton::clicked, this, &CSearchResultDlg::reject);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &CSearchResultDlg::Select);
    QTimer::singleShot(kRequestDelayMs, this, [this] { CGwConfigLibrary::Send(m_mode.Request()); });
    m_pStep = new QTimer(this);
    connect(m_pStep, &QTimer::timeout, this, [this] {
        if (m_pProgress->value() < m_pProgress->maximum()) {
            m_pProgress->setValue(m_pProgress->value() + 1);
        } else {
            m_pStep->stop();
            SearchOver();
        }
    });
    if (steps > 0) {
        m_pStep->start(CGwConfigLibrary::ProgressStepMs());
    } else {
        QTimer::singleShot(kSingleAddressSteps * CGwConfigLibrary::ProgressStepMs(), this,
                           [this] { SearchOver(); });
    }
    Translate();
}

void CSearchResultDlg::AddResult(const QString& address) {
    if (m_results.Add(address.toStdString())) {
        auto* row = new QTreeWidgetItem(m_pList);
        row->setText(0, address);
        m_pStatus->clear();
    }
}

void CSearchResultDlg::SearchOver() {
    if (m_pList->topLevelItemCount() == 0) {
        m_pStatus->setText(QString::fromUtf8(TranslatedConfigText(kStrSearchNothingFound)));
    }
}

void CSearchResultDlg::Select() {
    QTreeWidgetItem* row = m_pList->currentItem();
    if (row == nullptr || !row->isSelected()) {
        return;
    }
    m_chosen = row->text(0);
    accept();
}

bool CSearchResultDlg::event(QEvent* e) {
    if (e->type() == CWindowMessageEvent::Type()) {
        auto* message = static_cast<CWindowMessageEvent*>(e);
        if (message->Message() == WM_SEARCH_RESULT) {
            AddResult(message->Text());
        }
        return true;
    }
    return CConfigDialog::event(e);
}
