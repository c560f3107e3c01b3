// The pager page's widgets.
#include "gwconfig/pagerpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gwconfig/pagerpagemodel.h"

CPagerPage::CPagerPage(CPagerPageModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    m_pEnable = new QCheckBox("Enable BP Call Warning", this);
    m_pEnable->setObjectName("enable");
    m_pPort = new QComboBox(this);
    m_pPort->setObjectName("port");
    m_pPort->setMinimumWidth(120);

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel("MODEM connected to :", this));
    portRow->addWidget(m_pPort);
    portRow->addStretch(1);

    auto* codes = new QGroupBox(this);
    auto* grid = new QGridLayout(codes);
    grid->addWidget(new QLabel("Warning code", codes), 0, 1);
    grid->addWidget(new QLabel("Cancel code", codes), 0, 2);
    int line = 1;
    for (std::size_t i = 0; i < m_model.Rows().size(); ++i) {
        const CPagerPageModel::Row& row = m_model.Rows()[i];
        RowWidgets w{new QCheckBox(row.label, codes), new QLineEdit(codes), new QLineEdit(codes)};
        w.on->setObjectName(QString("row%1").arg(i));
        w.code->setObjectName(QString("code%1").arg(i));
        w.cancel->setObjectName(QString("cancel%1").arg(i));
        w.code->setMaximumWidth(110);
        w.cancel->setMaximumWidth(110);
        m_rows.push_back(w);
        if (!m_model.Shown(row)) {
            w.on->hide();
            w.code->hide();
            w.cancel->hide();
            continue;
        }
        grid->addWidget(w.on, line, 0);
        grid->addWidget(w.code, line, 1);
        grid->addWidget(w.cancel, line, 2);
        ++line;
        connect(w.on, &QCheckBox::toggled, this, [this, i](bool on) {
            m_model.Rows()[i].on = on;
            Refresh();
        });
        connect(w.code, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { m_model.Rows()[i].code = text.toStdString(); });
        connect(w.cancel, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { m_model.Rows()[i].cancel = text.toStdString(); });
    }
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEnable);
    layout->addLayout(portRow);
    layout->addWidget(codes);
    layout->addStretch(1);

    connect(m_pEnable, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetEnabled(on);
        Refresh();
    });
    connect(m_pPort, &QComboBox::activated, this,
            [this](int index) { m_model.Ports().Select(index); });
    Refresh();
}

void CPagerPage::Refresh() {
    const QSignalBlocker b1(m_pEnable), b2(m_pPort);
    m_pEnable->setChecked(m_model.Enabled());
    m_pPort->clear();
    for (int port : m_model.Ports().Listed()) {
        m_pPort->addItem(QString::fromStdString(CModemPortList::Text(port)), port);
    }
    m_pPort->setCurrentIndex(m_model.Ports().Selected());
    m_pPort->setEnabled(m_model.PortsEnabled());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const CPagerPageModel::Row& row = m_model.Rows()[i];
        const RowWidgets& w = m_rows[i];
        const QSignalBlocker b3(w.on);
        w.on->setChecked(row.on);
        w.on->setEnabled(m_model.RowEnabled(row));
        w.code->setText(QString::fromStdString(row.code));
        w.cancel->setText(QString::fromStdString(row.cancel));
        w.code->setEnabled(m_model.CodesEnabled(row));
        w.cancel->setEnabled(m_model.CodesEnabled(row));
    }
}
