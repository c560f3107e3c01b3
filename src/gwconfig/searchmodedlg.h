// CSearchModeDlg: "Select network search mode": a broadcast, or every
// address of a range. OK stays open with a message while the range is wrong.
#pragma once

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/searchmodel.h"

class QLineEdit;
class QRadioButton;
class QLabel;

class AW_EXPORT CSearchModeDlg : public CConfigDialog {
    Q_OBJECT
public:
    explicit CSearchModeDlg(QWidget* parent = nullptr);

    const CSearchModeModel& Model() const { return m_model; }

    void accept() override;

private:
    void Refresh();

    CSearchModeModel m_model;
    QRadioButton* m_pBroadcast;
    QRadioButton* m_pRange;
    QLineEdit* m_pFrom;
    QLineEdit* m_pTo;
    QLabel* m_pFromLabel;
    QLabel* m_pToLabel;
};
