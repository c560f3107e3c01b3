// The Warning Receiver dialog.
#include "gwconfig/warnuserdlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "contracts/items.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/gwconfigstrings.h"

namespace {

void SendReload() {
    COvfDataGroup reload;
    reload.Add(1, kItemSoundReload);
    CGwConfigLibrary::Send(reload);
}

}  // namespace

CWarnUserDlg::CWarnUserDlg(QWidget* parent)
    : CConfigDialog("Warning Receiver", Kind::kTopLevel, parent),
      m_db(*CGwConfigLibrary::Database()),
      m_upsType(CGwConfigLibrary::UpsType()),
      m_snapshot(&CGwConfigLibrary::Snapshot) {
    Build();
}

CWarnUserDlg::CWarnUserDlg(COvDB& db, int upsType, CReceiverDlg::SnapshotSource snapshot,
                           QWidget* parent)
    : CConfigDialog("Warning Receiver", Kind::kTopLevel, parent),
      m_db(db),
      m_upsType(upsType),
      m_snapshot(std::move(snapshot)) {
    Build();
}

void CWarnUserDlg::Build() {
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName("receivers");
    m_pList->setRootIsDecorated(false);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setHeaderLabels({QString::fromUtf8(TranslatedConfigText(kStrColType)),
                              QString::fromUtf8(TranslatedConfigText(kStrColUser)),
                              QString::fromUtf8(TranslatedConfigText(kStrColContact))});
    m_pList->header()->resizeSection(0, 100);
    m_pList->header()->resizeSection(1, 140);
    m_pList->header()->resizeSection(2, 200);
    m_pAdd = new QPushButton("Add", this);
    m_pAdd->setObjectName("add");
    m_pModify = new QPushButton("Modify", this);
    m_pModify->setObjectName("modify");
    m_pDelete = new QPushButton("Delete", this);
    m_pDelete->setObjectName("delete");
    auto* close = new QPushButton("Close", this);
    close->setObjectName("close");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_pAdd);
    buttons->addWidget(m_pModify);
    buttons->addWidget(m_pDelete);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);
    connect(m_pAdd, &QPushButton::clicked, this, &CWarnUserDlg::Add);
    connect(m_pModify, &QPushButton::clicked, this, &CWarnUserDlg::Modify);
    connect(m_pDelete, &QPushButton::clicked, this, &CWarnUserDlg::Delete);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &CWarnUserDlg::Modify);
    // Modify and Delete need a receiver to act on.
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, &CWarnUserDlg::EnableButtons);
    connect(close, &QPushButton::clicked, this, &CWarnUserDlg::accept);
    Fill();
    EnableButtons();
    Translate();
    resize(600, 360);
}

bool CWarnUserDlg::Fill() {
    CWarnDefTable table(m_db);
    std::vector<ReceiverListRow> rows;
    int highest = 0;
    if (!table.ListReceivers(&rows, &highest)) {
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrDatabaseReadFailed)),
                          ConfigMessageKind::kWarning);
        return false;
    }
    m_rows = std::move(rows);
    m_highest = highest;
    m_listed = true;
    m_pList->clear();
    for (const ReceiverListRow& row : m_rows) {
        auto* item =
            new QTreeWidgetItem({QString::fromStdString(row.type), QString::fromStdString(row.user),
                                 QString::fromStdString(row.contact)});
        item->setData(0, Qt::UserRole, row.userId);
        m_pList->addTopLevelItem(item);
    }
    EnableButtons();
    return true;
}

void CWarnUserDlg::EnableButtons() {
    const bool selected = SelectedIndex() >= 0;
    m_pModify->setEnabled(selected);
    m_pDelete->setEnabled(selected);
}

int CWarnUserDlg::SelectedIndex() const {
    QTreeWidgetItem* item = m_pList->currentItem();
    return item != nullptr && item->isSelected() ? m_pList->indexOfTopLevelItem(item) : -1;
}

void CWarnUserDlg::RunReceiverDialog(CReceiverModel model) {
    CReceiverDlg dialog(std::move(model), m_db, m_upsType, m_snapshot, this);
    if (dialog.exec() == QDialog::Accepted) {
        Fill();
    }
}

void CWarnUserDlg::Add() {
    CWarnDefTable table(m_db);
    std::vector<WarnTypeName> types;
    // Without the list the next receiver number is not known.
    if (!m_listed || !table.WarnTypes(&types)) {
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrDatabaseReadFailed)),
                          ConfigMessageKind::kWarning);
        return;
    }
    RunReceiverDialog(CReceiverModel(types, m_highest + 1));
}

void CWarnUserDlg::Modify() {
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    CWarnDefTable table(m_db);
    std::vector<WarnTypeName> types;
    if (!table.WarnTypes(&types)) {
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrDatabaseReadFailed)),
                          ConfigMessageKind::kWarning);
        return;
    }
    const ReceiverListRow& row = m_rows[static_cast<std::size_t>(index)];
    RunReceiverDialog(CReceiverModel(types, row.userId, row.channel, row.user, row.contact));
}

void CWarnUserDlg::Delete() {
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    if (ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrConfirmDelete)),
                          ConfigMessageKind::kQuestion) != QMessageBox::Ok) {
        return;
    }
    CWarnDefTable table(m_db);
    if (!table.Delete(m_rows[static_cast<std::size_t>(index)].userId)) {
        ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrDatabaseWriteFailed)),
                          ConfigMessageKind::kWarning);
        return;
    }
    SendReload();
    Fill();
}

void CWarnUserDlg::done(int result) {
    // Closing always tells the engine, also when nothing changed.
    SendReload();
    CConfigDialog::done(result);
}
