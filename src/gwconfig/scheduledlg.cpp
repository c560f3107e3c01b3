// The Schedules dialog.
#include "gwconfig/scheduledlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "contracts/items.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/scheduleeditdlg.h"

CScheduleDlg::CScheduleDlg(QWidget* parent, Kind kind)
    : CConfigDialog(ConfigText(kStrScheduleTitle), kind, parent),
      m_pDb(CGwConfigLibrary::Database()) {
    Build();
}

CScheduleDlg::CScheduleDlg(COvDB* db, CScheduleEditModel::Clock clock, QWidget* parent)
    : CConfigDialog(ConfigText(kStrScheduleTitle), Kind::kTopLevel, parent),
      m_pDb(db),
      m_clock(std::move(clock)) {
    Build();
}

void CScheduleDlg::Build() {
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName("schedules");
    m_pList->setRootIsDecorated(false);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setHeaderLabels({QString::fromUtf8(TranslatedConfigText(kStrColTaskName)),
                              QString::fromUtf8(TranslatedConfigText(kStrColCycle)),
                              QString::fromUtf8(TranslatedConfigText(kStrColRunningTime)),
                              QString::fromUtf8(TranslatedConfigText(kStrColStartTime))});
    const int widths[] = {300, 150, 200, 140};
    for (int c = 0; c < 4; ++c) {
        m_pList->header()->resizeSection(c, widths[c]);
    }
    auto* add = new QPushButton("Add", this);
    add->setObjectName("add");
    auto* change = new QPushButton("Modify", this);
    change->setObjectName("modify");
    auto* remove = new QPushButton("Delete", this);
    remove->setObjectName("delete");
    auto* close = new QPushButton("Close", this);
    close->setObjectName("close");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(change);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &CScheduleDlg::Add);
    connect(change, &QPushButton::clicked, this, &CScheduleDlg::Change);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &CScheduleDlg::Change);
    connect(remove, &QPushButton::clicked, this, &CScheduleDlg::Delete);
    connect(close, &QPushButton::clicked, this, &CScheduleDlg::accept);
    Fill();
    Translate();
    resize(1000, 360);
}

bool CScheduleDlg::Fill() {
    std::vector<ScheduleRow> rows;
    if (m_pDb == nullptr || !CScheduleTable(*m_pDb).List(&rows)) {
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrDatabaseReadFailed)),
                          ConfigMessageKind::kWarning);
        return false;
    }
    m_rows = std::move(rows);
    m_pList->clear();
    for (const ScheduleRow& row : m_rows) {
        m_pList->addTopLevelItem(
            new QTreeWidgetItem({QString::fromStdString(ScheduleTaskText(row)),
                                 QString::fromStdString(ScheduleCycleText(row)),
                                 QString::fromStdString(ScheduleRunningText(row)),
                                 QString::fromStdString(ScheduleStartText(row))}));
    }
    // Every text in full, each column at least as wide as it starts; the
    // last takes the room that is left.
    for (int c = 0; c + 1 < m_pList->columnCount(); ++c) {
        const int before = m_pList->header()->sectionSize(c);
        m_pList->resizeColumnToContents(c);
        m_pList->header()->resizeSection(c,
                                         std::max(before, m_pList->header()->sectionSize(c) + 8));
    }
    return true;
}

int CScheduleDlg::SelectedIndex() const {
    QTreeWidgetItem* item = m_pList->currentItem();
    return item != nullptr && item->isSelected() ? m_pList->indexOfTopLevelItem(item) : -1;
}

void CScheduleDlg::Changed() {
    Fill();
    COvfDataGroup reload;
    reload.Add(1, kItemCmdReloadSchedules);
    if (!CGwConfigLibrary::Send(reload)) {
        // The runner keeps the tasks it read: a turn-off deleted here would
        // still turn the UPS off.
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrSchedulesNotTold)),
                          ConfigMessageKind::kWarning);
    }
}

void CScheduleDlg::Add() {
    if (m_pDb == nullptr) {
        return;
    }
    CScheduleEditDlg dialog(CScheduleEditModel(m_clock), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    ScheduleRow row = dialog.Row();
    if (!CScheduleTable(*m_pDb).Add(&row)) {
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrDatabaseWriteFailed)),
                          ConfigMessageKind::kWarning);
        return;
    }
    Changed();
}

void CScheduleDlg::Change() {
    const int index = SelectedIndex();
    if (m_pDb == nullptr || index < 0) {
        return;
    }
    CScheduleEditDlg dialog(CScheduleEditModel(m_rows[static_cast<std::size_t>(index)], m_clock),
                            this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (!CScheduleTable(*m_pDb).Change(dialog.Row())) {
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrDatabaseWriteFailed)),
                          ConfigMessageKind::kWarning);
        return;
    }
    Changed();
}

void CScheduleDlg::Delete() {
    const int index = SelectedIndex();
    if (m_pDb == nullptr || index < 0) {
        return;
    }
    if (ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrConfirmDelete)),
                          ConfigMessageKind::kQuestion) != QMessageBox::Ok) {
        return;
    }
    if (!CScheduleTable(*m_pDb).Remove(m_rows[static_cast<std::size_t>(index)].id)) {
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrDatabaseWriteFailed)),
                          ConfigMessageKind::kWarning);
        return;
    }
    Changed();
}
