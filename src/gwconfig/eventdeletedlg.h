// CEventDeleteDlg: "Delete Record": the events of a range of days, those
// before the last N days, or all of them. "Execute" checks, asks "Are you
// sure delete?", and closes with the statement ready (Statement()).
#pragma once

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/eventdeletemodel.h"

class QDateEdit;
class QLineEdit;
class QRadioButton;

class AW_EXPORT CEventDeleteDlg : public CConfigDialog {
    Q_OBJECT
public:
    explicit CEventDeleteDlg(CEventDeleteModel::Clock clock = {}, QWidget* parent = nullptr);

    CEventDeleteModel& Model() { return m_model; }
    std::string Statement() const { return m_model.Statement(); }
    QRadioButton* ModeButton(CEventDeleteModel::Mode mode) const;
    QLineEdit* DaysEdit() const { return m_pDays; }

    void accept() override;

private:
    void Refresh();

    CEventDeleteModel m_model;
    QRadioButton* m_pRange;
    QRadioButton* m_pBefore;
    QRadioButton* m_pAll;
    QDateEdit* m_pFrom;
    QDateEdit* m_pTo;
    QLineEdit* m_pDays;
};
