// CConfigDialog: the base of every dialog of the library. It takes its
// translated title, enters it in the list of open dialogs (a top-level
// dialog starts the list afresh, a nested one adds to it) so that the
// console can close it by title, and translates itself once its controls
// are set up (Translate, called at the end of the derived constructor).
#pragma once

#include <QDialog>

#include "contracts/export.h"

class AW_EXPORT CConfigDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { kTopLevel, kNested };

    // englishTitle: the title as the string table holds it.
    CConfigDialog(const char* englishTitle, Kind kind, QWidget* parent = nullptr);

protected:
    void Translate();
};
