// CBroadcastPage: the "Broadcast" page's widgets, bound to its model, with
// its "Send test" button.
#pragma once

#include <QWidget>

#include "contracts/export.h"
#include "gwconfig/countedsendcontrols.h"

class CBroadcastPageModel;

class AW_EXPORT CBroadcastPage : public QWidget {
    Q_OBJECT
public:
    CBroadcastPage(CBroadcastPageModel& model, QWidget* parent = nullptr);

    void Refresh();
    CSendTestRunner* TestRunner() const { return m_controls.Runner(); }

private:
    void SendTest();

    CBroadcastPageModel& m_model;
    CCountedSendControls m_controls;
};
