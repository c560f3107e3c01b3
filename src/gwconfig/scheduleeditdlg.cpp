// The dialog of one planned task.
#include "gwconfig/scheduleeditdlg.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gwconfig/configmessage.h"
#include "gwconfig/gwconfigstrings.h"

namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaximumWidth(80);
    return edit;
}

}  // namespace

CScheduleEditDlg::CScheduleEditDlg(CScheduleEditModel model, QWidget* parent)
    : CConfigDialog("Planned task", Kind::kNested, parent), m_model(std::move(model)) {
    m_pTask = new QComboBox(this);
    m_pTask->setObjectName("task");
    for (int state = 0; state <= 4; ++state) {
        m_pTask->addItem(QString::fromUtf8(TranslatedConfigText(ScheduleTaskTextId(state))));
    }
    m_pRepeat = new QComboBox(this);
    m_pRepeat->setObjectName("repeat");
    for (int type = 0; type <= 4; ++type) {
        m_pRepeat->addItem(
            QString::fromUtf8(TranslatedConfigText(ScheduleRepeatTextId(type))).trimmed());
    }
    m_pStart = new QDateTimeEdit(this);
    m_pStart->setObjectName("start");
    m_pStart->setCalendarPopup(true);
    m_pStart->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
    const SYSTEMTIME& b = m_model.begin;
    m_pStart->setDateTime(
        QDateTime(QDate(b.wYear, b.wMonth, b.wDay), QTime(b.wHour, b.wMinute, b.wSecond)));
    auto* days = new QHBoxLayout;
    for (int d = 0; d < 7; ++d) {
        m_pDay[d] = new QCheckBox(kDayNames[d], this);
        m_pDay[d]->setObjectName(QString("day%1").arg(d));
        days->addWidget(m_pDay[d]);
        connect(m_pDay[d], &QCheckBox::toggled, this, [this, d](bool on) {
            m_model.SetWeekDay(d, on);
            Refresh();
        });
    }
    m_pWeek = Edit(this, "week");
    // The same days as the boxes, typed as digits: the field needs a name.
    m_pWeek->setToolTip("The days of the week as digits, Sunday 0 to Saturday 6");
    days->addWidget(new QLabel("Digits:", this));
    days->addWidget(m_pWeek);
    days->addStretch(1);
    m_pDays = Edit(this, "everyDays");
    m_pWait = Edit(this, "wait");
    m_pSleep = Edit(this, "sleep");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Task:", this), 0, 0);
    grid->addWidget(m_pTask, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Start time:", this), 1, 0);
    grid->addWidget(m_pStart, 1, 1, 1, 2);
    grid->addWidget(new QLabel("Execute cycle:", this), 2, 0);
    grid->addWidget(m_pRepeat, 2, 1, 1, 2);
    grid->addWidget(new QLabel("Days of the week:", this), 3, 0);
    grid->addLayout(days, 3, 1, 1, 2);
    grid->addWidget(new QLabel("Every:", this), 4, 0);
    grid->addWidget(m_pDays, 4, 1);
    // The runner counts the days from the start time: say so where the
    // count is typed, or a user expects a first run at the start itself.
    grid->addWidget(
        new QLabel("days (the first run comes that many days after the start time)", this), 4, 2);
    grid->addWidget(new QLabel("Runing time:", this), 5, 0);
    grid->addWidget(m_pWait, 5, 1);
    grid->addWidget(new QLabel("minutes", this), 5, 2);
    grid->addWidget(new QLabel("Restart after:", this), 6, 0);
    grid->addWidget(m_pSleep, 6, 1);
    grid->addWidget(new QLabel("minutes", this), 6, 2);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &CScheduleEditDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CScheduleEditDlg::reject);
    connect(m_pTask, &QComboBox::activated, this, [this](int i) {
        m_model.task = i;
        Refresh();
    });
    connect(m_pRepeat, &QComboBox::activated, this, [this](int i) {
        m_model.repeat = i;
        Refresh();
    });
    connect(m_pStart, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& t) {
        SYSTEMTIME& s = m_model.begin;
        s.wYear = static_cast<WORD>(t.date().year());
        s.wMonth = static_cast<WORD>(t.date().month());
        s.wDay = static_cast<WORD>(t.date().day());
        s.wHour = static_cast<WORD>(t.time().hour());
        s.wMinute = static_cast<WORD>(t.time().minute());
        s.wSecond = static_cast<WORD>(t.time().second());
    });
    connect(m_pWeek, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_model.week = t.toStdString();
        Refresh();
    });
    connect(m_pDays, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.everyDays = t.toStdString(); });
    connect(m_pWait, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.wait = t.toStdString(); });
    connect(m_pSleep, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_model.sleep = t.toStdString(); });
    Refresh();
    Translate();
}

void CScheduleEditDlg::Refresh() {
    m_pTask->setCurrentIndex(m_model.task);
    m_pRepeat->setCurrentIndex(m_model.repeat);
    for (int d = 0; d < 7; ++d) {
        const QSignalBlocker block(m_pDay[d]);
        m_pDay[d]->setChecked(m_model.WeekDay(d));
        m_pDay[d]->setEnabled(m_model.WeekEnabled());
    }
    if (m_pWeek->text() != QString::fromStdString(m_model.week)) {
        m_pWeek->setText(QString::fromStdString(m_model.week));
    }
    m_pWeek->setEnabled(m_model.WeekEnabled());
    m_pDays->setText(QString::fromStdString(m_model.everyDays));
    m_pDays->setEnabled(m_model.DaysEnabled());
    m_pWait->setText(QString::fromStdString(m_model.wait));
    m_pWait->setEnabled(m_model.WaitEnabled());
    m_pSleep->setText(QString::fromStdString(m_model.sleep));
    m_pSleep->setEnabled(m_model.SleepEnabled());
}

void CScheduleEditDlg::accept() {
    std::string message;
    if (!m_model.Validate(&m_row, &message)) {
        ShowConfigMessage(this, QString::fromStdString(message), ConfigMessageKind::kWarning);
        return;
    }
    QDialog::accept();
}
