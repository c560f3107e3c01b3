// CEventFileView: the event list of the sound and telephone pages, with
// its buttons: "Modify" (or a double click) changes the selected event's
// file in the Sound Resource dialog, "Delete" empties it so that the event
// plays nothing. There is one row per event, so there is nothing to add
// and no "Add".
#pragma once

#include <QWidget>
#include <string>

#include "contracts/export.h"

class CEventFileList;
class QPushButton;
class QTreeWidget;

class AW_EXPORT CEventFileView : public QWidget {
    Q_OBJECT
public:
    // folder: where the service looks for the files (ends with '/').
    CEventFileView(CEventFileList& files, std::string folder, QWidget* parent = nullptr);

    void Refresh(bool enabled);
    QTreeWidget* List() const { return m_pList; }
    int SelectedRow() const;
    // Opens the Sound Resource dialog for a row (what "Modify" does).
    void ModifyRow(int row);

private:
    CEventFileList& m_files;
    std::string m_folder;
    QTreeWidget* m_pList;
    QPushButton* m_pModify;
    QPushButton* m_pDelete;
    bool m_enabled = false;
};
