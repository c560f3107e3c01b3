// The polarity page's widgets.
#include "gwconfig/polaritypage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>

#include "gwconfig/polaritypagemodel.h"

CPolarityPage::CPolarityPage(CPolarityPageModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    auto* form = new QFormLayout(this);
    const char* names[] = {"acFailurePolarity", "batteryLowPolarity", "shutdownPolarity"};
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        auto* list = new QComboBox(this);
        list->setObjectName(names[i]);
        list->addItem("Anode", 0);
        list->addItem("Cathode", 1);
        form->addRow(m_model.Lines()[i].label, list);
        connect(list, &QComboBox::activated, this,
                [this, i](int index) { m_model.Lines()[i].selected = index; });
        m_lists[i] = list;
    }
    Refresh();
}

void CPolarityPage::Refresh() {
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        const QSignalBlocker block(m_lists[i]);
        m_lists[i]->setCurrentIndex(m_model.Lines()[i].selected);
    }
}

void CPolarityPage::SetListsEnabled(bool enabled) {
    for (QComboBox* list : m_lists) {
        list->setEnabled(enabled);
    }
}
