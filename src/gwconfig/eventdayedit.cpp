// The event-log dialogs' date fields.
#include "gwconfig/eventdayedit.h"

#include <QDateEdit>

QDate ToQDate(const EventDay& day) {
    return QDate(day.year, day.month, day.day);
}

EventDay ToEventDay(const QDate& date) {
    return {date.year(), date.month(), date.day()};
}

QDateEdit* MakeEventDayEdit(QWidget* parent, const char* objectName) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(objectName);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat("yyyy-MM-dd");
    return edit;
}
