// The crisis page's widgets.
#include "gwconfig/crisispage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gwconfig/crisispagemodel.h"

namespace {

const char* ObjectName(CCrisisPageModel::RowKind kind) {
    using K = CCrisisPageModel::RowKind;
    switch (kind) {
        case K::kAcFailure:
            return "acFailure";
        case K::kBatteryLow:
            return "batteryLow";
        case K::kCapacity:
            return "capacity";
        case K::kUpsTurnOff:
            return "upsTurnOff";
        case K::kDisconnect:
            return "disconnect";
        case K::kOverheat:
            return "overheat";
        case K::kOverload:
            return "overload";
        case K::kBypass:
            return "bypass";
        case K::kFailure:
            return "failure";
        case K::kRuntimeLow:
            return "runtimeLow";
    }
    return "";
}

}  // namespace

CCrisisPage::CCrisisPage(CCrisisPageModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    m_pShutdown = new QRadioButton("Shutdown System", this);
    m_pShutdown->setObjectName("shutdownSystem");
    m_pSleep = new QRadioButton("Sleep (need Windows 2000 or above)", this);
    m_pSleep->setObjectName("sleep");
    auto* action = new QButtonGroup(this);
    action->addButton(m_pShutdown, 0);
    action->addButton(m_pSleep, 1);

    auto* grid = new QGridLayout;
    int line = 0;
    for (CCrisisPageModel::Row& row : m_model.Rows()) {
        Line l;
        l.on = new QCheckBox(row.label, this);
        l.on->setObjectName(QString(ObjectName(row.kind)) + "On");
        l.delay = new QLineEdit(this);
        l.delay->setObjectName(QString(ObjectName(row.kind)) + "Delay");
        l.delay->setMaximumWidth(70);
        auto* unit = new QLabel(row.unit, this);
        l.all = {l.on, l.delay, unit};
        grid->addWidget(l.on, line, 0);
        const std::size_t index = m_lines.size();
        if (row.thresholdItem != 0) {
            // "When runtime left < [5] Mins Keep on [1] Mins" on one line.
            l.threshold = new QLineEdit(this);
            l.threshold->setObjectName(QString(ObjectName(row.kind)) + "Threshold");
            l.threshold->setMaximumWidth(70);
            auto* thresholdUnit = new QLabel(row.thresholdUnit, this);
            auto* cells = new QHBoxLayout;
            cells->addWidget(l.threshold);
            cells->addWidget(thresholdUnit);
            cells->addWidget(l.delay);
            grid->addLayout(cells, line, 1);
            l.all.push_back(l.threshold);
            l.all.push_back(thresholdUnit);
            connect(l.threshold, &QLineEdit::textEdited, this, [this, index](const QString& text) {
                m_model.Rows()[index].threshold = text.toStdString();
            });
        } else {
            grid->addWidget(l.delay, line, 1);
        }
        grid->addWidget(unit, line, 2);
        ++line;
        connect(l.on, &QCheckBox::toggled, this, [this, index](bool on) {
            m_model.Rows()[index].on = on;
            Refresh();
        });
        connect(l.delay, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            m_model.Rows()[index].delay = text.toStdString();
        });
        m_lines.push_back(l);
    }
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_pShutdown);
    actions->addWidget(m_pSleep);
    actions->addStretch(1);
    layout->addLayout(actions);
    layout->addLayout(grid);
    layout->addStretch(1);
    connect(action, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) {
            m_model.action = id;
        }
    });
    Refresh();
}

void CCrisisPage::Refresh() {
    const QSignalBlocker b1(m_pShutdown), b2(m_pSleep);
    m_pShutdown->setChecked(m_model.action == 0);
    m_pSleep->setChecked(m_model.action != 0);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const CCrisisPageModel::Row& row = m_model.Rows()[i];
        Line& l = m_lines[i];
        const QSignalBlocker block(l.on);
        l.on->setChecked(row.on);
        if (l.delay->text() != QString::fromStdString(row.delay)) {
            l.delay->setText(QString::fromStdString(row.delay));
        }
        l.delay->setEnabled(m_model.DelayEnabled(row));
        if (l.threshold != nullptr) {
            if (l.threshold->text() != QString::fromStdString(row.threshold)) {
                l.threshold->setText(QString::fromStdString(row.threshold));
            }
            l.threshold->setEnabled(m_model.DelayEnabled(row));
        }
        for (QWidget* w : l.all) {
            w->setVisible(m_model.Shown(row));
        }
    }
}
