// CBroadcastPage: the "Broadcast" page's widgets, bound to its model, with
// its "Send test" button.
#pragma once

#include <QWidget>

#include "contracts/export.h"

class CBroadcastPageModel;
class CSendTestRunner;
class QCheckBox;
class QLineEdit;
class QPushButton;

class AW_EXPORT CBroadcastPage : public QWidget {
    Q_OBJECT
public:
    CBroadcastPage(CBroadcastPageModel& model, QWidget* parent = nullptr);

    void Refresh();
    CSendTestRunner* TestRunner() const { return m_pRunner; }

private:
    void SendTest();

    CBroadcastPageModel& m_model;
    QCheckBox* m_pEnable;
    QLineEdit* m_pTimes;
    QPushButton* m_pTest;
    CSendTestRunner* m_pRunner;
};
