// The session agent's string table: the English texts it shows, by id, and
// their translation for the current language. The texts of the warning
// lists (columns, levels, channels, results, "Open log error!", the clear
// question) are the warning engine's (gwwarn/gwwarnstrings.h).
#pragma once

#include <initializer_list>
#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

inline constexpr UINT kStrAgentCountdownTitle = 1;  // the countdown window's title
inline constexpr UINT kStrAgentDoNotShutdown = 2;   // its refusal button
inline constexpr UINT kStrAgentHide = 3;            // its hide button
inline constexpr UINT kStrAgentPopupTitle = 20;     // "Window Message"
inline constexpr UINT kStrAgentLogTitle = 21;       // "Log Information"
inline constexpr UINT kStrAgentClearAll = 22;
inline constexpr UINT kStrAgentClose = 23;
inline constexpr UINT kStrAgentMenuMonitor = 30;  // tray menu items
inline constexpr UINT kStrAgentMenuEvents = 31;
inline constexpr UINT kStrAgentMenuHelp = 32;
inline constexpr UINT kStrAgentMenuAbout = 33;
inline constexpr UINT kStrAgentMenuQuit = 34;
inline constexpr UINT kStrAgentMenuButton = 35;       // the windows' menu button
inline constexpr UINT kStrAgentFileMapFailure = 40;   // "create FileMap failure!"
inline constexpr UINT kStrAgentDatabaseFail = 41;     // "Open DataBase Fail!"
inline constexpr UINT kStrAgentEngineFail = 42;       // "local message engine init fail!"
inline constexpr UINT kStrAgentNotInGroup = 43;       // %s user, %s group, %s user
inline constexpr UINT kStrAgentNoChannelAccess = 44;  // %s group, %s user (no group)
inline constexpr UINT kStrAgentPowerOffAccepted = 50;
inline constexpr UINT kStrAgentHibernateAccepted = 51;
inline constexpr UINT kStrAgentPowerOffRefused = 52;   // %d try, %d seconds
inline constexpr UINT kStrAgentHibernateRefused = 53;  // %d try, %d seconds
inline constexpr UINT kStrAgentPowerOffGaveUp = 54;    // %d tries
inline constexpr UINT kStrAgentHibernateGaveUp = 55;   // %d tries
inline constexpr UINT kStrAgentPowerFrom = 56;         // "From" of those lines
inline constexpr UINT kStrAgentServiceStopped = 57;    // the service quit during a countdown
inline constexpr UINT kStrAgentNotifyCountdown = 60;   // notification summary
inline constexpr UINT kStrAgentNotifyWarning = 61;     // summary of a pop-up warning
inline constexpr UINT kStrAgentNotifyNetMessage = 62;  // %s sender
inline constexpr UINT kStrAgentNotifyPower = 63;
inline constexpr UINT kStrAgentHelpMissing = 70;  // %s file
inline constexpr UINT kStrAgentOpenFailed = 71;   // %s what, %s reason
inline constexpr UINT kStrAgentConfirmQuit = 72;
inline constexpr UINT kStrAgentTipOnMains = 80;  // the tray's tool tip
inline constexpr UINT kStrAgentTipOnBattery = 81;
inline constexpr UINT kStrAgentTipBatteryLow = 82;
inline constexpr UINT kStrAgentTipNoAnswer = 83;
inline constexpr UINT kStrAgentTipNoService = 84;
inline constexpr UINT kStrAgentTipRuntime = 85;     // %s runtime
inline constexpr UINT kStrAgentTipShutdownIn = 86;  // %s time left
inline constexpr UINT kStrAgentTipServiceNoAnswer = 87;
inline constexpr UINT kStrAgentMenuCountdown = 36;  // brings the countdown back

// The English text of id; "" for an unknown id. Never null.
AW_EXPORT const char* AgentText(UINT id);
// The text of id in the current language. Never null.
AW_EXPORT const char* TranslatedAgentText(UINT id);
// The translated text with "%s" and "%d" replaced, in order, by the given
// words; other '%' stay as they are, so that a language file cannot make a
// format of it.
AW_EXPORT std::string FormatAgentText(UINT id, std::initializer_list<std::string> words);
