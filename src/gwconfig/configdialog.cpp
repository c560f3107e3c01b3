// The dialogs' common start.
#include "gwconfig/configdialog.h"

#include "gwconfig/gwconfiglibrary.h"
#include "ovtranslate/translate.h"
#include "ovtranslate/translatewidgets.h"

CConfigDialog::CConfigDialog(const char* englishTitle, Kind kind, QWidget* parent)
    : QDialog(parent) {
    const QString title = QString::fromUtf8(GetTranslateText(englishTitle));
    setWindowTitle(title);
    if (kind == Kind::kTopLevel) {
        CGwConfigLibrary::TopLevelOpened(title.toStdString());
    } else {
        CGwConfigLibrary::NestedOpened(title.toStdString());
    }
}

void CConfigDialog::Translate() {
    // The title is translated already; translating it again would look up
    // the translation as if it were English.
    const QString title = windowTitle();
    TranslateWindow(this);
    setWindowTitle(title);
}
