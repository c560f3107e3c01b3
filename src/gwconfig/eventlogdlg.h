// CEventLogDlg: "History Event Log": the recorded events of a date range
// and level, newest first, filled in pages as the list scrolls; "Delete"
// (three ways, confirmed), "Export..." (the listed events as CSV) and
// "Quit". The first query runs just after the dialog is shown; each change
// of a date or the level queries again. The dialog reads and deletes
// through the database facade; it does not talk to the service.
#pragma once

#include <memory>

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/eventlogmodel.h"

class CEventLogTable;
class COvDB;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

class AW_EXPORT CEventLogDlg : public CConfigDialog {
    Q_OBJECT
public:
    // db: this installation's when not given; clock: now.
    explicit CEventLogDlg(QWidget* parent = nullptr);
    CEventLogDlg(COvDB* db, CEventLogModel::Clock clock, QWidget* parent = nullptr);

    CEventLogModel& Model() { return m_model; }
    QTableView* List() const { return m_pList; }
    QComboBox* LevelCombo() const { return m_pLevel; }
    QDateEdit* FromEdit() const { return m_pFrom; }
    QDateEdit* ToEdit() const { return m_pTo; }
    QLabel* Status() const { return m_pStatus; }

    // The buttons' work, also for tests.
    void Query();
    void Delete();
    void Export();

signals:
    void queried();

private:
    void Build();
    void ShowStatus();

    CEventLogModel m_model;
    CEventLogModel::Clock m_clock;
    CEventLogTable* m_pTable = nullptr;
    QTableView* m_pList = nullptr;
    QDateEdit* m_pFrom = nullptr;
    QDateEdit* m_pTo = nullptr;
    QComboBox* m_pLevel = nullptr;
    QLabel* m_pStatus = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pQuit = nullptr;
};
