// The Delete Record dialog.
#include "gwconfig/eventdeletedlg.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gwconfig/configmessage.h"
#include "gwconfig/eventdayedit.h"
#include "gwconfig/gwconfigstrings.h"

CEventDeleteDlg::CEventDeleteDlg(CEventDeleteModel::Clock clock, QWidget* parent)
    : CConfigDialog("Delete Record", Kind::kNested, parent), m_model(std::move(clock)) {
    m_pRange = new QRadioButton("Delete the records from", this);
    m_pRange->setObjectName("range");
    m_pBefore = new QRadioButton("Delete the records before", this);
    m_pBefore->setObjectName("before");
    m_pAll = new QRadioButton("Delete All Record", this);
    m_pAll->setObjectName("all");
    auto* group = new QButtonGroup(this);
    group->addButton(m_pRange, static_cast<int>(CEventDeleteModel::Mode::kRange));
    group->addButton(m_pBefore, static_cast<int>(CEventDeleteModel::Mode::kBefore));
    group->addButton(m_pAll, static_cast<int>(CEventDeleteModel::Mode::kAll));
    m_pFrom = MakeEventDayEdit(this, "from");
    m_pTo = MakeEventDayEdit(this, "to");
    m_pDays = new QLineEdit(this);
    m_pDays->setObjectName("days");
    m_pDays->setMaximumWidth(80);

    auto* grid = new QGridLayout;
    grid->addWidget(m_pRange, 0, 0);
    grid->addWidget(m_pFrom, 0, 1);
    grid->addWidget(new QLabel("to", this), 0, 2);
    grid->addWidget(m_pTo, 0, 3);
    grid->addWidget(m_pBefore, 1, 0);
    grid->addWidget(m_pDays, 1, 1);
    grid->addWidget(new QLabel("Days", this), 1, 2);
    grid->addWidget(m_pAll, 2, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("Execute");
    buttons->button(QDialogButtonBox::Ok)->setObjectName("execute");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &CEventDeleteDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEventDeleteDlg::reject);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        m_model.mode = static_cast<CEventDeleteModel::Mode>(id);
        Refresh();
    });
    connect(m_pFrom, &QDateEdit::dateChanged, this,
            [this](const QDate& d) { m_model.from = ToEventDay(d); });
    connect(m_pTo, &QDateEdit::dateChanged, this,
            [this](const QDate& d) { m_model.to = ToEventDay(d); });
    connect(m_pDays, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.days = t.toStdString(); });
    Refresh();
    Translate();
}

QRadioButton* CEventDeleteDlg::ModeButton(CEventDeleteModel::Mode mode) const {
    switch (mode) {
        case CEventDeleteModel::Mode::kRange:
            return m_pRange;
        case CEventDeleteModel::Mode::kBefore:
            return m_pBefore;
        case CEventDeleteModel::Mode::kAll:
            break;
    }
    return m_pAll;
}

void CEventDeleteDlg::Refresh() {
    const QSignalBlocker b1(m_pFrom), b2(m_pTo);
    ModeButton(m_model.mode)->setChecked(true);
    m_pFrom->setDate(ToQDate(m_model.from));
    m_pTo->setDate(ToQDate(m_model.to));
    m_pDays->setText(QString::fromStdString(m_model.days));
    m_pFrom->setEnabled(m_model.DatesEnabled());
    m_pTo->setEnabled(m_model.DatesEnabled());
    m_pDays->setEnabled(m_model.DaysEnabled());
}

void CEventDeleteDlg::accept() {
    std::string message;
    switch (m_model.Execute(&message)) {
        case CEventDeleteModel::Step::kRefused:
            ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
            return;
        case CEventDeleteModel::Step::kReset:
            Refresh();
            ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
            return;
        case CEventDeleteModel::Step::kConfirm:
            break;
    }
    if (ShowConfigMessage(this, QString::fromUtf8(TranslatedConfigText(kStrConfirmDelete)),
                          ConfigMessageKind::kQuestion) == QMessageBox::Ok) {
        QDialog::accept();
    }
}
