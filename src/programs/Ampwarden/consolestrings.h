// The console's string table: the English texts it shows, by id, and their
// translation for the current language.
#pragma once

#include "contracts/export.h"
#include "contracts/wintypes.h"

inline constexpr UINT kStrServiceStartFailed = 1;
inline constexpr UINT kStrRemoteNotMonitored = 4;
inline constexpr UINT kStrPortUnavailable = 5;
inline constexpr UINT kStrSearchTitle = 6;
inline constexpr UINT kStrStartService = 7;

// Texts of this console's own.
inline constexpr UINT kStrEngineFailed = 100;    // shown untranslated
inline constexpr UINT kStrFileMapFailure = 101;  // logged only
inline constexpr UINT kStrOpenFailed = 105;      // "%s" what, "%s" why
inline constexpr UINT kStrErrorCaption = 106;
inline constexpr UINT kStrLastStatusNever = 110;
inline constexpr UINT kStrLastStatusSeconds = 111;  // "%d"
inline constexpr UINT kStrLastStatusMinutes = 112;  // "%d"
inline constexpr UINT kStrLastStatusHours = 113;    // "%d"

// The English text of id; "" for an unknown id. Never null.
AW_EXPORT const char* ConsoleText(UINT id);
// The text of id in the current language. Never null.
AW_EXPORT const char* TranslatedConsoleText(UINT id);
