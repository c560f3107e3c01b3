// CSoundPage: the "Sound" page's widgets, bound to its model. "Send test"
// plays the selected event's file (the first event's when none is
// selected) as many times as the page says.
#pragma once

#include <QWidget>
#include <string>

#include "contracts/export.h"
#include "gwconfig/countedsendcontrols.h"

class CEventFileView;
class CSoundPageModel;

class AW_EXPORT CSoundPage : public QWidget {
    Q_OBJECT
public:
    // folder: where the service plays the sounds from.
    CSoundPage(CSoundPageModel& model, std::string folder, QWidget* parent = nullptr);

    void Refresh();
    CEventFileView* Files() const { return m_pFiles; }
    CSendTestRunner* TestRunner() const { return m_controls.Runner(); }

private:
    void SendTest();

    CSoundPageModel& m_model;
    std::string m_folder;
    CCountedSendControls m_controls;
    CEventFileView* m_pFiles;
};
