// The event list of the sound and telephone pages.
#include "gwconfig/eventfileview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gwconfig/eventfilelist.h"
#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/soundresourcedlg.h"

CEventFileView::CEventFileView(CEventFileList& files, std::string folder, QWidget* parent)
    : QWidget(parent), m_files(files), m_folder(std::move(folder)) {
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName("files");
    m_pList->setRootIsDecorated(false);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setHeaderLabels({QString::fromUtf8(TranslatedConfigText(kStrColWarnInfo)),
                              QString::fromUtf8(TranslatedConfigText(kStrColResourceFile))});
    m_pList->header()->setStretchLastSection(true);
    for (const CEventFileList::Row& row : m_files.Rows()) {
        m_pList->addTopLevelItem(
            new QTreeWidgetItem({QString::fromUtf8(TranslatedConfigText(row.textId)), QString()}));
    }
    // The events' names in full, and never narrower than the column's title.
    m_pList->resizeColumnToContents(0);
    m_pList->header()->resizeSection(0, std::max(m_pList->header()->sectionSize(0) + 16, 200));
    m_pModify = new QPushButton("Modify", this);
    m_pModify->setObjectName("modify");
    m_pDelete = new QPushButton("Delete", this);
    m_pDelete->setObjectName("delete");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_pModify);
    buttons->addWidget(m_pDelete);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);

    connect(m_pModify, &QPushButton::clicked, this, [this] { ModifyRow(SelectedRow()); });
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (m_enabled) {
            ModifyRow(m_pList->indexOfTopLevelItem(item));
        }
    });
    connect(m_pDelete, &QPushButton::clicked, this, [this] {
        if (SelectedRow() >= 0) {
            m_files.SetFile(static_cast<std::size_t>(SelectedRow()), std::string());
            Refresh(m_enabled);
        }
    });
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { Refresh(m_enabled); });
}

int CEventFileView::SelectedRow() const {
    QTreeWidgetItem* item = m_pList->currentItem();
    return item != nullptr && item->isSelected() ? m_pList->indexOfTopLevelItem(item) : -1;
}

void CEventFileView::ModifyRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_files.Rows().size())) {
        return;
    }
    const CEventFileList::Row& r = m_files.Rows()[static_cast<std::size_t>(row)];
    CSoundResourceDlg dialog(CSoundResourceModel(m_folder, TranslatedConfigText(r.textId), r.file),
                             this);
    if (dialog.exec() == QDialog::Accepted) {
        m_files.SetFile(static_cast<std::size_t>(row), dialog.Model().file);
        Refresh(m_enabled);
    }
}

void CEventFileView::Refresh(bool enabled) {
    m_enabled = enabled;
    for (std::size_t i = 0; i < m_files.Rows().size(); ++i) {
        m_pList->topLevelItem(static_cast<int>(i))
            ->setText(1, QString::fromStdString(m_files.Rows()[i].file));
    }
    m_pList->setEnabled(enabled);
    m_pModify->setEnabled(enabled && SelectedRow() >= 0);
    m_pDelete->setEnabled(enabled && SelectedRow() >= 0);
}
