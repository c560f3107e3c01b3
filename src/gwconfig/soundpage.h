// CSoundPage: the "Sound" page's widgets, bound to its model. "Send test"
// plays the selected event's file (the first event's when none is
// selected) as many times as the page says.
#pragma once

#include <QWidget>
#include <string>

#include "contracts/export.h"

class CEventFileView;
class CSendTestRunner;
class CSoundPageModel;
class QCheckBox;
class QLineEdit;
class QPushButton;

class AW_EXPORT CSoundPage : public QWidget {
    Q_OBJECT
public:
    // folder: where the service plays the sounds from.
    CSoundPage(CSoundPageModel& model, std::string folder, QWidget* parent = nullptr);

    void Refresh();
    CEventFileView* Files() const { return m_pFiles; }
    CSendTestRunner* TestRunner() const { return m_pRunner; }

private:
    void SendTest();

    CSoundPageModel& m_model;
    std::string m_folder;
    QCheckBox* m_pEnable;
    QLineEdit* m_pTimes;
    CEventFileView* m_pFiles;
    QPushButton* m_pTest;
    CSendTestRunner* m_pRunner;
};
