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
inline constexpr UINT kStrServiceNotRunning = 120;
inline constexpr UINT kStrUpsNoAnswer = 121;
inline constexpr UINT kStrConditionOverload = 122;
inline constexpr UINT kStrConditionBypass = 123;
inline constexpr UINT kStrConditionBoost = 124;
inline constexpr UINT kStrConditionBuck = 125;
inline constexpr UINT kStrConditionFault = 126;
inline constexpr UINT kStrConditionOutputOff = 127;
inline constexpr UINT kStrConditionTurnOffAt = 128;  // "%s" time of day
inline constexpr UINT kStrConditionTurnOffPending = 129;
inline constexpr UINT kStrStartServiceButton = 130;
inline constexpr UINT kStrConditionReplaceBattery = 131;
inline constexpr UINT kStrAwaitingService = 132;
inline constexpr UINT kStrServiceNoAnswer = 133;

// The English text of id; "" for an unknown id. Never null.
AW_EXPORT const char* ConsoleText(UINT id);
// The text of id in the current language. Never null.
AW_EXPORT const char* TranslatedConsoleText(UINT id);
