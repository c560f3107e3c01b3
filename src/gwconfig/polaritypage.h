// CPolarityPage: the "UPS signal polarity" page's widgets, bound to its
// model; its lists take input only while the base page chooses a local UPS.
#pragma once

#include <QWidget>
#include <array>

#include "contracts/export.h"

class CPolarityPageModel;
class QComboBox;

class AW_EXPORT CPolarityPage : public QWidget {
    Q_OBJECT
public:
    CPolarityPage(CPolarityPageModel& model, QWidget* parent = nullptr);

    void Refresh();
    void SetListsEnabled(bool enabled);

private:
    CPolarityPageModel& m_model;
    std::array<QComboBox*, 3> m_lists{};
};
