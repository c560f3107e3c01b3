// GwConfig's string table: the English texts its dialogs show, by id, and
// their translation for the current language. Texts that take values are
// printf formats; translate the format, then fill it in.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// Tab labels of the System Setting dialog.
inline constexpr UINT kStrTabShutdown = 32819;
inline constexpr UINT kStrTabBase = 32820;
inline constexpr UINT kStrTabCrisis = 32821;
inline constexpr UINT kStrTabPolarity = 32822;
inline constexpr UINT kStrTabHistory = 32828;

// Base page: the port a modem holds, the link test's answers.
inline constexpr UINT kStrPortHeldByModem = 32868;
inline constexpr UINT kStrPortHeldByGsmModem = 32869;
inline constexpr UINT kStrUpsConnected = 32840;
inline constexpr UINT kStrUpsDisconnected = 32841;

// Network search.
inline constexpr UINT kStrSearchTitle = 32830;
inline constexpr UINT kStrIpInvalid = 32834;
inline constexpr UINT kStrIpRangeReversed = 32835;
inline constexpr UINT kStrIpRangeTooLong = 32836;

// Texts of this library's own, beyond the dialogs' resources.
inline constexpr UINT kStrIntegerRange = 33001;   // "%d" lowest, "%d" highest
inline constexpr UINT kStrTextTooLong = 33002;    // "%s" field, "%d" most bytes
inline constexpr UINT kStrTextLineBreak = 33003;  // "%s" field
inline constexpr UINT kStrDatabaseFailed = 33004;
inline constexpr UINT kStrNoUpsPort = 33005;
inline constexpr UINT kStrDialogMissing = 33006;
inline constexpr UINT kStrFieldRemotePassword = 33010;
inline constexpr UINT kStrFieldAuthorization = 33011;
inline constexpr UINT kStrFieldProgram = 33012;
inline constexpr UINT kStrRemoteAddressInvalid = 33013;
inline constexpr UINT kStrEngineFailed = 33014;
inline constexpr UINT kStrPortInUse = 33015;  // shown untranslated

// The English text of id; "" for an unknown id. Never null.
AW_EXPORT const char* ConfigText(UINT id);
// The text of id in the current language (the English text when it has no
// translation). Never null.
AW_EXPORT const char* TranslatedConfigText(UINT id);
// The translated format of id filled in with the values.
AW_EXPORT std::string FormatConfigText(UINT id, ...);
