// The History Event Log dialog.
#include "gwconfig/eventlogdlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "gwconfig/configmessage.h"
#include "gwconfig/eventdayedit.h"
#include "gwconfig/eventdeletedlg.h"
#include "gwconfig/eventlogtable.h"
#include "gwconfig/filechooser.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/gwconfigstrings.h"

namespace {

constexpr int kFirstQueryMs = 50;

}  // namespace

CEventLogDlg::CEventLogDlg(QWidget* parent)
    : CConfigDialog("History Event Log", Kind::kTopLevel, parent),
      m_model(CGwConfigLibrary::Database()) {
    Build();
}

CEventLogDlg::CEventLogDlg(COvDB* db, CEventLogModel::Clock clock, QWidget* parent)
    : CConfigDialog("History Event Log", Kind::kTopLevel, parent),
      m_model(db, clock),
      m_clock(clock) {
    Build();
}

void CEventLogDlg::Build() {
    m_pFrom = MakeEventDayEdit(this, "from");
    m_pTo = MakeEventDayEdit(this, "to");
    m_pFrom->setDate(ToQDate(m_model.from));
    m_pTo->setDate(ToQDate(m_model.to));
    m_pLevel = new QComboBox(this);
    m_pLevel->setObjectName("level");
    // The position of an entry is its level.
    for (UINT id : {kStrLevelGeneral, kStrLevelWarning, kStrLevelSevere, kStrLevelAll}) {
        m_pLevel->addItem(QString::fromUtf8(TranslatedConfigText(id)));
    }
    m_pLevel->setCurrentIndex(CEventLogModel::kAllLevels);
    m_pTable = new CEventLogTable(m_model, this);
    m_pList = new QTableView(this);
    m_pList->setObjectName("events");
    m_pList->setModel(m_pTable);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setShowGrid(true);
    m_pList->verticalHeader()->hide();
    m_pList->verticalHeader()->setDefaultSectionSize(m_pList->fontMetrics().height() + 6);
    const int widths[] = {150, 110, 140, 120, 200};
    for (int c = 0; c < 5; ++c) {
        m_pList->setColumnWidth(c, widths[c]);
    }
    m_pList->horizontalHeader()->setStretchLastSection(true);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName("status");

    auto* refresh = new QPushButton("Refresh", this);
    refresh->setObjectName("refresh");
    m_pDelete = new QPushButton("Delete", this);
    m_pDelete->setObjectName("delete");
    auto* exportButton = new QPushButton("Export...", this);
    exportButton->setObjectName("export");
    m_pQuit = new QPushButton("Quit", this);
    m_pQuit->setObjectName("quit");

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel("Date: from", this));
    filter->addWidget(m_pFrom);
    filter->addWidget(new QLabel("--", this));
    filter->addWidget(m_pTo);
    filter->addSpacing(16);
    filter->addWidget(m_pLevel);
    filter->addStretch(1);
    filter->addWidget(refresh);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pStatus, 1);
    buttons->addWidget(m_pDelete);
    buttons->addWidget(exportButton);
    buttons->addWidget(m_pQuit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);

    connect(refresh, &QPushButton::clicked, this, &CEventLogDlg::Query);
    connect(m_pDelete, &QPushButton::clicked, this, &CEventLogDlg::Delete);
    connect(exportButton, &QPushButton::clicked, this, &CEventLogDlg::Export);
    connect(m_pQuit, &QPushButton::clicked, this, &CEventLogDlg::accept);
    connect(m_pFrom, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        m_model.from = ToEventDay(d);
        Query();
    });
    connect(m_pTo, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        m_model.to = ToEventDay(d);
        Query();
    });
    connect(m_pLevel, &QComboBox::activated, this, [this](int index) {
        m_model.level = index;
        Query();
    });
    // Shown first, then queried.
    QTimer::singleShot(kFirstQueryMs, this, &CEventLogDlg::Query);
    m_pList->setFocus();
    Translate();
    resize(820, 480);
}

void CEventLogDlg::Query() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_pDelete->setEnabled(false);
    m_pQuit->setEnabled(false);
    std::string message;
    const bool ok = m_model.Query(&message);
    m_pTable->Reload();
    m_pDelete->setEnabled(true);
    m_pQuit->setEnabled(true);
    QApplication::restoreOverrideCursor();
    ShowStatus();
    if (!ok) {
        ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
    }
    emit queried();
}

void CEventLogDlg::ShowStatus() {
    const int shown = static_cast<int>(m_model.Rows().size());
    std::string text = shown == 1 ? std::string(TranslatedConfigText(kStrEventCountOne))
                                  : FormatConfigText(kStrEventCount, shown);
    if (m_model.HasMore()) {
        text = FormatConfigText(kStrEventCountMore, shown);
    }
    m_pStatus->setText(QString::fromStdString(text));
}

void CEventLogDlg::Delete() {
    CEventDeleteDlg dialog(m_clock, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (!m_model.Delete(dialog.Statement())) {
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrDatabaseWriteFailed)),
                          ConfigMessageKind::kWarning);
        return;
    }
    m_pTable->Reload();
    ShowStatus();
}

void CEventLogDlg::Export() {
    const QString file = ChooseFile(this, FileChoice::kSave, "Export...",
                                    QDir::homePath() + "/events.csv", "CSV (*.csv)");
    if (file.isEmpty()) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string message;
    int written = 0;
    const bool ok = m_model.Export(file.toStdString(), &written, &message);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
        return;
    }
    const std::string done =
        written == 1 ? FormatConfigText(kStrExportedOne, file.toUtf8().constData())
                     : FormatConfigText(kStrExported, written, file.toUtf8().constData());
    ShowConfigMessage(this, QString::fromStdString(done));
}
