// CLinkTestDlg: "Searching UPS..": the progress of a link test, twenty steps
// of one second (the UPS module needs that long to try a port), after which
// it closes itself.
#pragma once

#include "contracts/export.h"
#include "gwconfig/configdialog.h"

class QProgressBar;
class QTimer;

class AW_EXPORT CLinkTestDlg : public CConfigDialog {
    Q_OBJECT
public:
    static constexpr int kSteps = 20;

    explicit CLinkTestDlg(QWidget* parent = nullptr);

    QProgressBar* Progress() const { return m_pProgress; }

private:
    void Step();

    QProgressBar* m_pProgress;
    QTimer* m_pTimer;
};
