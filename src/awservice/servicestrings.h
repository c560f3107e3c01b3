// The service's string table: the English texts it shows or logs, by id, and
// their translation for the current language.
#pragma once

#include "contracts/export.h"
#include "contracts/wintypes.h"

inline constexpr UINT kStrShutdownAfter = 4;  // takes the seconds left as "%d"
inline constexpr UINT kStrEnableSoftware = 6;
inline constexpr UINT kStrLogOutSoftware = 7;
inline constexpr UINT kStrShuttingDown = 8;
inline constexpr UINT kStrShutdownUps = 9;
inline constexpr UINT kStrOpenLogError = 10;
inline constexpr UINT kStrShutdownRefused = 11;

// The English text of id; "" for an unknown id. Never null.
AW_EXPORT const char* ServiceText(UINT id);
// The text of id in the current language (the English text when it has no
// translation). Never null.
AW_EXPORT const char* TranslatedServiceText(UINT id);
