// The document list's window.
#include "appinfowindow.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "ovclose/closestrings.h"

CAppInfoWindow::CAppInfoWindow(const CSavedDocumentList& list, QWidget* parent)
    : QDialog(parent), m_folder(QString::fromStdString(list.Folder())) {
    setWindowTitle(QString::fromUtf8(CloseText(kStrListTitle)));
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QString::fromUtf8(list.Documents().empty() ? CloseText(kStrNothingSaved)
                                                              : CloseText(kStrListIntro)),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_table = new QTreeWidget(this);
    m_table->setRootIsDecorated(false);
    m_table->setHeaderLabels({QString::fromUtf8(CloseText(kStrColumnApplication)),
                              QString::fromUtf8(CloseText(kStrColumnDocument))});
    for (const SavedDocument& document : list.Documents()) {
        QString path = QString::fromStdString(document.path);
        if (!document.present) {
            path += " " + QString::fromUtf8(CloseText(kStrDocumentGone));
        }
        auto* row = new QTreeWidgetItem({QString::fromStdString(document.application), path});
        row->setDisabled(!document.present);
        m_table->addTopLevelItem(row);
    }
    m_table->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(this);
    m_openFolder = buttons->addButton(QString::fromUtf8(CloseText(kStrOpenFolder)),
                                      QDialogButtonBox::ActionRole);
    m_openFolder->setEnabled(!m_folder.isEmpty());
    QPushButton* close =
        buttons->addButton(QString::fromUtf8(CloseText(kStrClose)), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    connect(m_openFolder, &QPushButton::clicked, this, &CAppInfoWindow::OpenFolder);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 320);
}

void CAppInfoWindow::OpenFolder() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder));
}
