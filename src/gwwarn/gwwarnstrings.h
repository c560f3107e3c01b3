// The warning engine's string table: the English texts it shows or records,
// by id, and their translation for the current language.
#pragma once

#include "contracts/export.h"
#include "contracts/wintypes.h"

inline constexpr UINT kStrWarningEvent = 160;
inline constexpr UINT kStrColumnType = 201;
inline constexpr UINT kStrColumnDate = 202;
inline constexpr UINT kStrColumnTime = 203;
inline constexpr UINT kStrColumnFrom = 204;
inline constexpr UINT kStrColumnNumber = 205;
inline constexpr UINT kStrColumnEvent = 206;
inline constexpr UINT kStrChannelPager = 207;
inline constexpr UINT kStrChannelEmail = 208;
inline constexpr UINT kStrChannelSms = 209;
inline constexpr UINT kStrChannelSound = 210;
inline constexpr UINT kStrSendSuccess = 211;
inline constexpr UINT kStrSendFail = 212;
inline constexpr UINT kStrInvalidData = 213;
inline constexpr UINT kStrEventDescription = 214;
inline constexpr UINT kStrOpenLogError = 215;
inline constexpr UINT kStrLevelInformation = 216;
inline constexpr UINT kStrLevelWarning = 217;
inline constexpr UINT kStrLevelError = 218;
inline constexpr UINT kStrConfirmClearLog = 219;
inline constexpr UINT kStrChannelPopup = 220;
inline constexpr UINT kStrChannelNetMessage = 221;
inline constexpr UINT kStrChannelVoice = 222;
inline constexpr UINT kStrChannelWebhook = 223;
inline constexpr UINT kStrChannelCommand = 224;
// After a count, in the warning that stands for onsets held back.
inline constexpr UINT kStrRepeatNote = 225;

// The English text of id; "" for an unknown id. Never null.
AW_EXPORT const char* WarnText(UINT id);
// The text of id in the current language (the English text when it has no
// translation). Never null.
AW_EXPORT const char* TranslatedWarnText(UINT id);
