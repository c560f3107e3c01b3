// CReceiverDlg: "Add User Warn", the dialog that adds a receiver or changes
// one: its channel (fixed when changing), name and contact, a pager's
// information code, a webhook's format, and for a webhook or a command a
// "Send test" of the contact as it stands. OK checks the values, writes the receiver's rows and
// tells the warning engine to reload them (item 258).
#pragma once

#include <functional>

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/receivermodel.h"

class COvDB;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CSendTestRunner;

class AW_EXPORT CReceiverDlg : public CConfigDialog {
    Q_OBJECT
public:
    // The settings a new receiver's rows are made from, asked for at OK.
    using SnapshotSource = std::function<CSettingsSnapshot()>;

    CReceiverDlg(CReceiverModel model, COvDB& db, int upsType, SnapshotSource snapshot,
                 QWidget* parent = nullptr);

    CReceiverModel& Model() { return m_model; }
    QComboBox* ModeCombo() const { return m_pMode; }
    QLineEdit* UserEdit() const { return m_pUser; }
    QLineEdit* ContactEdit() const { return m_pContact; }
    QLineEdit* CodeEdit() const { return m_pCode; }
    QComboBox* FormatCombo() const { return m_pFormat; }
    QPushButton* TestButton() const { return m_pTest; }
    CSendTestRunner* TestRunner() const { return m_pRunner; }
    QPushButton* OkButton() const { return m_pOk; }

    void accept() override;

private:
    void Refresh();
    void SendTest();

    CReceiverModel m_model;
    COvDB& m_db;
    int m_upsType;
    SnapshotSource m_snapshot;
    QComboBox* m_pMode;
    QLineEdit* m_pUser;
    QLabel* m_pContactLabel;
    QLineEdit* m_pContact;
    QLabel* m_pCodeLabel;
    QLineEdit* m_pCode;
    QLabel* m_pFormatLabel;
    QComboBox* m_pFormat;
    QPushButton* m_pTest;
    CSendTestRunner* m_pRunner;
    QPushButton* m_pOk;
};
