// CShutdownPage: the "Shutdown setting" page's widgets, bound to its model.
#pragma once

#include <QWidget>

#include "contracts/export.h"

class CShutdownPageModel;
class QCheckBox;
class QLineEdit;
class QPushButton;

class AW_EXPORT CShutdownPage : public QWidget {
    Q_OBJECT
public:
    CShutdownPage(CShutdownPageModel& model, QWidget* parent = nullptr);

    void Refresh();

private:
    void Browse();

    CShutdownPageModel& m_model;
    QCheckBox* m_pSaveFiles;
    QCheckBox* m_pTurnOff;
    QLineEdit* m_pDelay;
    QCheckBox* m_pShowSaved;
    QLineEdit* m_pProgram;
    QPushButton* m_pBrowse;
};
