// CWarnUserDlg: "Warning Receiver", the list of the people who are warned
// and how, with "Add", "Modify" and "Delete". Every change, and closing,
// sends item 258, on which the warning engine and the session agent read
// the rows again. A database that cannot be read or written leaves the
// list as it was, with a message.
#pragma once

#include <functional>
#include <vector>

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/receiverdlg.h"
#include "gwconfig/warndeftable.h"

class COvDB;
class QPushButton;
class QTreeWidget;

class AW_EXPORT CWarnUserDlg : public CConfigDialog {
    Q_OBJECT
public:
    // This installation's database, UPS type and service values.
    explicit CWarnUserDlg(QWidget* parent = nullptr);
    CWarnUserDlg(COvDB& db, int upsType, CReceiverDlg::SnapshotSource snapshot,
                 QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_pList; }
    const std::vector<ReceiverListRow>& Rows() const { return m_rows; }
    QPushButton* AddButton() const { return m_pAdd; }
    QPushButton* ModifyButton() const { return m_pModify; }
    QPushButton* DeleteButton() const { return m_pDelete; }

    // Reads the list again; false (the list as it was) when it cannot.
    bool Fill();
    // The buttons' work, also for tests.
    void Add();
    void Modify();
    void Delete();

    void done(int result) override;

private:
    void Build();
    void RunReceiverDialog(CReceiverModel model);
    int SelectedIndex() const;
    void EnableButtons();

    COvDB& m_db;
    int m_upsType;
    CReceiverDlg::SnapshotSource m_snapshot;
    std::vector<ReceiverListRow> m_rows;
    int m_highest = 0;
    bool m_listed = false;
    QTreeWidget* m_pList = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pModify = nullptr;
    QPushButton* m_pDelete = nullptr;
};
