// The program's own pictures: the tray icons in "icons/" of the program
// directory, drawn as SVG with a PNG beside each for a Qt without the SVG
// plugins. A picture that is missing altogether is drawn here instead (a
// coloured disc), so that a tray icon never comes up blank.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include "contracts/export.h"
#include "ovgui/trayiconnames.h"

// The icon "<program dir>icons/<name>.svg", else its ".png", else a disc of
// fallback colour.
AW_EXPORT QIcon LoadProgramIcon(const QString& name, QColor fallback = QColor(0x60, 0x60, 0x60));

// Which file LoadProgramIcon took ("" when it drew the disc).
AW_EXPORT QString ProgramIconFile(const QString& name);

// The product's icon, for the programs' windows: the desktop theme's
// "ampwarden", else the one in icons/ of the program directory.
AW_EXPORT QIcon ProductIcon();
