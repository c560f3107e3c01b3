// Message boxes of the dialogs and of the console that hosts them. Every box
// goes through ShowConfigMessage, so that a test can take the boxes instead
// of a person (SetConfigMessageSink) and see each text that a user would.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

#include "contracts/export.h"

class QWidget;

enum class ConfigMessageKind { kInformation, kWarning, kError, kQuestion };

// Shows text (modal) and returns the button pressed: QMessageBox::Ok, or for
// a question QMessageBox::Ok or QMessageBox::Cancel. caption empty: the
// program's name.
AW_EXPORT QMessageBox::StandardButton ShowConfigMessage(
    QWidget* parent, const QString& text, ConfigMessageKind kind = ConfigMessageKind::kInformation,
    const QString& caption = QString());

using ConfigMessageSink = std::function<QMessageBox::StandardButton(
    QWidget* parent, const QString& text, ConfigMessageKind kind, const QString& caption)>;
// Replaces the boxes (an empty sink puts them back).
AW_EXPORT void SetConfigMessageSink(ConfigMessageSink sink);
