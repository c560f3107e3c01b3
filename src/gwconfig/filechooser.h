// File dialogs of the warning and event-log dialogs. Every one goes through
// ChooseFile, so that a test can answer instead of a person
// (SetFileChooserSink), as the message boxes do.
#pragma once

#include <QString>
#include <functional>

#include "contracts/export.h"

class QWidget;

enum class FileChoice { kOpen, kSave };

// The file chosen, or an empty text when the user cancelled. folder: where
// the dialog starts; filter: Qt's "Text (*.txt)" form.
AW_EXPORT QString ChooseFile(QWidget* parent, FileChoice kind, const QString& caption,
                             const QString& folder, const QString& filter);

using FileChooserSink = std::function<QString(QWidget* parent, FileChoice kind,
                                              const QString& folder, const QString& filter)>;
// Replaces the file dialogs (an empty sink puts them back).
AW_EXPORT void SetFileChooserSink(FileChooserSink sink);
