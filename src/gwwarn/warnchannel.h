// The warning channels: the seven of the design, and the webhook and the
// command beside them: the channel a warning definition names
// (`wt_id` of "t_warndef"), the code a delivery result carries for it, and
// the names shown for channels, results and levels.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"

// `wt_id`: the channel of a warning definition.
enum WarnType : int {
    kWarnTypePager = 1,
    kWarnTypeSms = 2,
    kWarnTypeEmail = 3,
    kWarnTypeSound = 4,
    kWarnTypeNetMessage = 5,
    kWarnTypePopup = 6,
    kWarnTypeVoice = 7,
    kWarnTypeWebhook = 8,  // an HTTP POST of the event's facts as JSON
    kWarnTypeCommand = 9,  // a program run with the event's facts in its environment
};

// The channel code of a delivery result (item 1541, the log's status).
enum WarnChannelCode : BYTE {
    kChannelPager = 0,
    kChannelSms = 1,
    kChannelEmail = 2,
    kChannelSound = 3,
    kChannelNetMessage = 4,
    kChannelPopup = 5,
    kChannelVoice = 6,
    kChannelWebhook = 7,
    kChannelCommand = 8,
};
inline constexpr int kChannelCount = 9;

// The channel code of a `wt_id`; -1 for an id that names no channel.
AW_EXPORT int ChannelCodeOf(int warnType);

// The translated name of a channel code ("BP Pager", ...); "" for none.
AW_EXPORT const char* ChannelName(int channelCode);
// The translated result name of a result code: "Send success", "Invalid
// data", "Send fail"; a code above 2 reads as "Send fail".
AW_EXPORT const char* ResultName(int result);
// The translated level name of a result code or a pop-up level:
// "Information" for 0, "Warning" for 1, "Error" for anything else.
AW_EXPORT const char* LevelName(int level);
// The status text of a result record: channel name, one blank, result name.
AW_EXPORT std::string ResultStatus(int channelCode, int result);
