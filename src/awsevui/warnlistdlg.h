// CWarnListDlg: the agent's two list windows: the pop-up window "Window
// Message" (columns Type, Number, Date, Datetime, From, Event) and the
// warning log window "Log Information" (with the channel and result as
// well). Each has "Clear All", "Close" and a menu button that opens the
// tray menu (so that the menu stays reachable on a desktop without a tray).
// The rows are the model's; the icon of a row is its level's.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "gwwarn/warnlistmodel.h"

class QMenu;
class QPushButton;
class QTreeWidget;

class AW_EXPORT CWarnListDlg : public QDialog {
    Q_OBJECT
public:
    enum class Kind { kPopup, kWarningLog };

    CWarnListDlg(Kind kind, std::function<void()> clearAll, std::function<void()> closed,
                 QMenu* menu, QWidget* parent = nullptr);

    void SetRows(const std::vector<WarnListRow>& rows);
    QTreeWidget* List() const { return m_pList; }
    QPushButton* ClearButton() const { return m_pClear; }
    Kind ListKind() const { return m_kind; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Kind m_kind;
    std::function<void()> m_clearAll;
    std::function<void()> m_closed;
    QTreeWidget* m_pList = nullptr;
    QPushButton* m_pClear = nullptr;
};
