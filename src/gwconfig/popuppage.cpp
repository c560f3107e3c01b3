// The pop-up page's widget.
#include "gwconfig/popuppage.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gwconfig/popuppagemodel.h"

CPopupPage::CPopupPage(CPopupPageModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    m_pEnable = new QCheckBox("Enable Pop-Up Warnings", this);
    m_pEnable->setObjectName("enable");
    auto* note = new QLabel(
        "The session agent shows each warning in a window on the desktop of the user who is "
        "logged on.",
        this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEnable);
    layout->addWidget(note);
    layout->addStretch(1);
    connect(m_pEnable, &QCheckBox::toggled, this, [this](bool on) { m_model.enabled = on; });
    Refresh();
}

void CPopupPage::Refresh() {
    const QSignalBlocker block(m_pEnable);
    m_pEnable->setChecked(m_model.enabled);
}
