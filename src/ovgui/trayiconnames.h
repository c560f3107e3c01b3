// The names of the tray icons (icons/<name>.svg of the program directory),
// apart from the widgets, so that the agent's model can name them too.
#pragma once

// The tray icons the programs use.
inline constexpr const char* kTrayIconConnected = "tray_connected";
inline constexpr const char* kTrayIconDisconnected = "tray_disconnected";
inline constexpr const char* kTrayIconOnBattery = "tray_onbattery";
inline constexpr const char* kTrayIconBatteryLow = "tray_batterylow";
inline constexpr const char* kTrayIconAlert1 = "tray_alert1";
inline constexpr const char* kTrayIconAlert2 = "tray_alert2";
