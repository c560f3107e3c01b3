// CScheduleEditDlg: one planned task: what the UPS does, when it starts and
// how it repeats, and the minutes that the task takes. OK checks the task
// (scheduleedit rules in schedulemodel.h) and hands out the row to store.
#pragma once

#include <QCheckBox>

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/schedulemodel.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;

class AW_EXPORT CScheduleEditDlg : public CConfigDialog {
    Q_OBJECT
public:
    CScheduleEditDlg(CScheduleEditModel model, QWidget* parent = nullptr);

    CScheduleEditModel& Model() { return m_model; }
    // The row to store, after OK.
    const ScheduleRow& Row() const { return m_row; }

    QComboBox* TaskCombo() const { return m_pTask; }
    QComboBox* RepeatCombo() const { return m_pRepeat; }
    QDateTimeEdit* StartEdit() const { return m_pStart; }
    QLineEdit* WeekEdit() const { return m_pWeek; }
    QLineEdit* DaysEdit() const { return m_pDays; }
    QLineEdit* WaitEdit() const { return m_pWait; }
    QLineEdit* SleepEdit() const { return m_pSleep; }

    void accept() override;

private:
    void Refresh();

    CScheduleEditModel m_model;
    ScheduleRow m_row;
    QComboBox* m_pTask;
    QComboBox* m_pRepeat;
    QDateTimeEdit* m_pStart;
    QCheckBox* m_pDay[7];
    QLineEdit* m_pWeek;
    QLineEdit* m_pDays;
    QLineEdit* m_pWait;
    QLineEdit* m_pSleep;
};
