// CPagerPage: the "Pager BP" page's widgets, bound to its model.
#pragma once

#include <QWidget>
#include <vector>

#include "contracts/export.h"

class CPagerPageModel;
class QCheckBox;
class QComboBox;
class QLineEdit;

class AW_EXPORT CPagerPage : public QWidget {
    Q_OBJECT
public:
    CPagerPage(CPagerPageModel& model, QWidget* parent = nullptr);

    // Puts the model's values and enabling into the widgets (after the
    // port list was applied again, say).
    void Refresh();

private:
    struct RowWidgets {
        QCheckBox* on;
        QLineEdit* code;
        QLineEdit* cancel;
    };

    CPagerPageModel& m_model;
    QCheckBox* m_pEnable;
    QComboBox* m_pPort;
    std::vector<RowWidgets> m_rows;
};
