// CSearchResultDlg: "Search UPS in network": sends the search request once
// it is open, lists each address the UPS module reports (forwarded by the
// console as WM_SEARCH_RESULT to the window of this title), and returns the
// address the user selects. When the search's time is over and nothing was
// found, it says so.
#pragma once

#include <QString>

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/searchmodel.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

class AW_EXPORT CSearchResultDlg : public CConfigDialog {
    Q_OBJECT
public:
    CSearchResultDlg(const CSearchModeModel& mode, QWidget* parent = nullptr);

    // The chosen address after Accepted.
    const QString& Chosen() const { return m_chosen; }
    QTreeWidget* List() const { return m_pList; }
    QProgressBar* Progress() const { return m_pProgress; }
    // "" while the search runs or something was found.
    QLabel* Status() const { return m_pStatus; }
    // Takes one found address (what WM_SEARCH_RESULT does).
    void AddResult(const QString& address);
    // "Select" or a double click: closes with the selected row's address.
    void Select();

protected:
    bool event(QEvent* e) override;

private:
    void SearchOver();

    CSearchModeModel m_mode;
    CSearchResults m_results;
    QTreeWidget* m_pList;
    QProgressBar* m_pProgress;
    QLabel* m_pStatus;
    QTimer* m_pStep;
    QString m_chosen;
};
