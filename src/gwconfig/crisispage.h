// CCrisisPage: the "Crisis process" page's widgets, bound to its model:
// the action, then one line per condition with its switch and delay.
#pragma once

#include <QWidget>
#include <vector>

#include "contracts/export.h"

class CCrisisPageModel;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class AW_EXPORT CCrisisPage : public QWidget {
    Q_OBJECT
public:
    CCrisisPage(CCrisisPageModel& model, QWidget* parent = nullptr);

    void Refresh();

private:
    CCrisisPageModel& m_model;
    QRadioButton* m_pShutdown;
    QRadioButton* m_pSleep;
    struct Line {
        QCheckBox* on = nullptr;
        QLineEdit* delay = nullptr;
        QLineEdit* threshold = nullptr;  // the runtime row's minutes left
        std::vector<QWidget*> all;       // everything of the row, to hide it
    };
    std::vector<Line> m_lines;  // as the model's rows
};
