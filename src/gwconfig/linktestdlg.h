// CLinkTestDlg: "Searching UPS..": the progress of a link test while the
// UPS module tries the port. It closes (accepted) as soon as the module's
// answer (776) comes, or after twenty steps of one second when none comes;
// Cancel stops the waiting (rejected).
#pragma once

#include <functional>

#include "contracts/export.h"
#include "gwconfig/configdialog.h"

class QProgressBar;
class QPushButton;
class QTimer;

class AW_EXPORT CLinkTestDlg : public CConfigDialog {
    Q_OBJECT
public:
    static constexpr int kSteps = 20;

    // answered: whether the answer has come (looked at every 100 ms).
    explicit CLinkTestDlg(std::function<bool()> answered, QWidget* parent = nullptr);

    QProgressBar* Progress() const { return m_pProgress; }
    QPushButton* CancelButton() const { return m_pCancel; }

private:
    void Step();

    std::function<bool()> m_answered;
    QProgressBar* m_pProgress;
    QPushButton* m_pCancel;
    QTimer* m_pTimer;
    QTimer* m_pLook;
};
