// CPopupPage: the "Pop-up" page's widget, bound to its model.
#pragma once

#include <QWidget>

#include "contracts/export.h"

class CPopupPageModel;
class QCheckBox;

class AW_EXPORT CPopupPage : public QWidget {
    Q_OBJECT
public:
    CPopupPage(CPopupPageModel& model, QWidget* parent = nullptr);

    void Refresh();

private:
    CPopupPageModel& m_model;
    QCheckBox* m_pEnable;
};
