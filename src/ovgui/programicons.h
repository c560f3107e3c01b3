// The program's own pictures: the tray icons in "icons/" of the program
// directory, drawn as SVG with a PNG beside each for a Qt without the SVG
// plugins. A picture that is missing altogether is drawn here instead (a
// coloured disc), so that a tray icon never comes up blank.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include "contracts/export.h"

// The tray icons the programs use.
inline constexpr const char* kTrayIconConnected = "tray_connected";
inline constexpr const char* kTrayIconDisconnected = "tray_disconnected";
inline constexpr const char* kTrayIconAlert1 = "tray_alert1";
inline constexpr const char* kTrayIconAlert2 = "tray_alert2";

// The icon "<program dir>icons/<name>.svg", else its ".png", else a disc of
// fallback colour.
AW_EXPORT QIcon LoadProgramIcon(const QString& name, QColor fallback = QColor(0x60, 0x60, 0x60));

// Which file LoadProgramIcon took ("" when it drew the disc).
AW_EXPORT QString ProgramIconFile(const QString& name);
