// A remark under a setting (what a value may be, what it does): word-wrapped,
// a little smaller than the labels, in the text colour. A disabled label
// was used before, whose grey on the dialog's grey was hard to read and
// looked like a setting that is switched off.
#pragma once

#include <QLabel>

QLabel* NewHintLabel(const QString& text, QWidget* parent);
