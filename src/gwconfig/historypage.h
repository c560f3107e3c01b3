// CHistoryPage: the "History data setting of saving" page's widgets, bound
// to its model. The interval is in minutes, as the service records it; the
// samples are kept for a number of days.
#pragma once

#include <QWidget>

#include "contracts/export.h"

class CHistoryPageModel;
class QCheckBox;
class QLineEdit;

class AW_EXPORT CHistoryPage : public QWidget {
    Q_OBJECT
public:
    CHistoryPage(CHistoryPageModel& model, QWidget* parent = nullptr);

    void Refresh();

private:
    CHistoryPageModel& m_model;
    QCheckBox* m_pRecord;
    QLineEdit* m_pInterval;
    QLineEdit* m_pKeep;
};
