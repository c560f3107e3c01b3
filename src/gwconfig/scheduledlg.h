// CScheduleDlg: "Schedules", the planned UPS self-tests and turn-offs of
// T_Schedule, with "Add", "Change" and "Delete". After every change it
// sends item 256, on which the service's runner reads the table again. A
// database that cannot be written leaves the list as it was, with a message.
#pragma once

#include <vector>

#include "contracts/export.h"
#include "gwconfig/configdialog.h"
#include "gwconfig/schedulemodel.h"

class COvDB;
class QPushButton;
class QTreeWidget;

class AW_EXPORT CScheduleDlg : public CConfigDialog {
    Q_OBJECT
public:
    // This installation's database; kind: nested when opened from another
    // dialog of the library.
    explicit CScheduleDlg(QWidget* parent = nullptr, Kind kind = Kind::kTopLevel);
    CScheduleDlg(COvDB* db, CScheduleEditModel::Clock clock, QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_pList; }
    const std::vector<ScheduleRow>& Rows() const { return m_rows; }

    bool Fill();
    // The buttons' work, also for tests.
    void Add();
    void Change();
    void Delete();

private:
    void Build();
    void Changed();
    int SelectedIndex() const;

    COvDB* m_pDb;
    CScheduleEditModel::Clock m_clock;
    std::vector<ScheduleRow> m_rows;
    QTreeWidget* m_pList = nullptr;
};
