// The search-mode dialog.
#include "gwconfig/searchmodedlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gwconfig/configmessage.h"

CSearchModeDlg::CSearchModeDlg(QWidget* parent)
    : CConfigDialog("Select network search mode", Kind::kNested, parent) {
    m_pBroadcast = new QRadioButton("Searching UPS with broadcast", this);
    m_pBroadcast->setObjectName("broadcast");
    m_pRange = new QRadioButton("Searching UPS in the appointed network", this);
    m_pRange->setObjectName("range");
    m_pFrom = new QLineEdit(QString::fromStdString(m_model.from), this);
    m_pFrom->setObjectName("from");
    m_pTo = new QLineEdit(QString::fromStdString(m_model.to), this);
    m_pTo->setObjectName("to");
    m_pFromLabel = new QLabel("From IP:", this);
    m_pToLabel = new QLabel("To IP:", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* grid = new QGridLayout;
    grid->addWidget(m_pFromLabel, 0, 0);
    grid->addWidget(m_pFrom, 0, 1);
    grid->addWidget(m_pToLabel, 1, 0);
    grid->addWidget(m_pTo, 1, 1);
    grid->setContentsMargins(24, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pBroadcast);
    layout->addWidget(m_pRange);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(m_pRange, &QRadioButton::toggled, this, [this](bool on) {
        m_model.broadcast = !on;
        Refresh();
    });
    connect(m_pFrom, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.from = text.toStdString(); });
    connect(m_pTo, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.to = text.toStdString(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CSearchModeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSearchModeDlg::reject);
    m_pBroadcast->setChecked(true);
    Refresh();
    Translate();
}

void CSearchModeDlg::Refresh() {
    const bool range = m_model.RangeEnabled();
    for (QWidget* w : {static_cast<QWidget*>(m_pFrom), static_cast<QWidget*>(m_pTo),
                       static_cast<QWidget*>(m_pFromLabel), static_cast<QWidget*>(m_pToLabel)}) {
        w->setEnabled(range);
    }
}

void CSearchModeDlg::accept() {
    std::string message;
    if (!m_model.Accept(&message)) {
        ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
        return;
    }
    QDialog::accept();
}
