// CAppInfoWindow: the document list's window: a short explanation, one row
// per saved document (application, path; a document that is gone says so),
// "Open folder" (the folder of the documents, in the desktop's file
// manager) and "Close". It only shows a CSavedDocumentList.
#pragma once

#include <QDialog>

#include "ovclose/saveddocumentlist.h"

class QPushButton;
class QTreeWidget;

class CAppInfoWindow : public QDialog {
    Q_OBJECT
public:
    explicit CAppInfoWindow(const CSavedDocumentList& list, QWidget* parent = nullptr);

    QTreeWidget* Table() const { return m_table; }
    QPushButton* OpenFolderButton() const { return m_openFolder; }

private:
    void OpenFolder();

    QString m_folder;
    QTreeWidget* m_table = nullptr;
    QPushButton* m_openFolder = nullptr;
};
