// The shutdown page's widgets.
#include "gwconfig/shutdownpage.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gwconfig/hintlabel.h"
#include "gwconfig/shutdownpagemodel.h"

CShutdownPage::CShutdownPage(CShutdownPageModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    m_pSaveFiles = new QCheckBox("Autosave Application files", this);
    m_pSaveFiles->setObjectName("saveFiles");
    m_pTurnOff = new QCheckBox("Turn off UPS", this);
    m_pTurnOff->setObjectName("turnOffUps");
    m_pDelay = new QLineEdit(this);
    m_pDelay->setObjectName("delay");
    m_pDelay->setMaximumWidth(80);
    m_pShowSaved = new QCheckBox("Display saved file when start operating system", this);
    m_pShowSaved->setObjectName("showSaved");
    m_pProgram = new QLineEdit(this);
    m_pProgram->setObjectName("program");
    m_pBrowse = new QPushButton("Browse", this);
    m_pBrowse->setObjectName("browse");

    auto* grid = new QGridLayout;
    grid->addWidget(m_pTurnOff, 0, 0);
    grid->addWidget(new QLabel("after", this), 0, 1);
    grid->addWidget(m_pDelay, 0, 2);
    grid->addWidget(new QLabel("Seconds", this), 0, 3);
    QLabel* hint = NewHintLabel("(the UPS is given 30 to 90)", this);
    hint->setWordWrap(false);
    grid->addWidget(hint, 0, 4);
    grid->setColumnStretch(5, 1);
    auto* program = new QGridLayout;
    program->addWidget(new QLabel("Run before the shutdown:", this), 0, 0, 1, 2);
    program->addWidget(m_pProgram, 1, 0);
    program->addWidget(m_pBrowse, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pSaveFiles);
    layout->addWidget(m_pShowSaved);
    layout->addLayout(grid);
    layout->addLayout(program);
    layout->addStretch(1);

    connect(m_pSaveFiles, &QCheckBox::toggled, this, [this](bool on) { m_model.saveFiles = on; });
    connect(m_pShowSaved, &QCheckBox::toggled, this, [this](bool on) { m_model.showSaved = on; });
    connect(m_pTurnOff, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetTurnOffUps(on);
        Refresh();
    });
    connect(m_pDelay, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.delay = text.toStdString(); });
    connect(m_pProgram, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.program = text.toStdString(); });
    connect(m_pBrowse, &QPushButton::clicked, this, &CShutdownPage::Browse);
    Refresh();
}

void CShutdownPage::Refresh() {
    const QSignalBlocker b1(m_pSaveFiles), b2(m_pTurnOff), b3(m_pShowSaved);
    m_pSaveFiles->setChecked(m_model.saveFiles);
    m_pTurnOff->setChecked(m_model.TurnOffUps());
    m_pShowSaved->setChecked(m_model.showSaved);
    m_pDelay->setText(QString::fromStdString(m_model.delay));
    m_pDelay->setEnabled(m_model.DelayEnabled());
    if (m_pProgram->text() != QString::fromStdString(m_model.program)) {
        m_pProgram->setText(QString::fromStdString(m_model.program));
    }
}

void CShutdownPage::Browse() {
    // Any program may be the command; the service runs it without a shell.
    const QString file = QFileDialog::getOpenFileName(this, "Browse", QString(), "All files (*)");
    if (!file.isEmpty()) {
        m_model.program = file.toStdString();
        Refresh();
    }
}
