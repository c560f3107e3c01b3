// The date fields of the event-log dialogs (the log and its Delete Record
// dialog): a day of the event log (eventlogmodel.h) as Qt's date and back,
// and the field that picks one (a calendar pop-up, "yyyy-MM-dd").
#pragma once

#include <QDate>

#include "gwconfig/eventlogmodel.h"

class QDateEdit;
class QWidget;

QDate ToQDate(const EventDay& day);
EventDay ToEventDay(const QDate& date);
QDateEdit* MakeEventDayEdit(QWidget* parent, const char* objectName);
