// The warning engine's string table.
#include "gwwarn/gwwarnstrings.h"

#include <array>
#include <utility>

#include "ovtranslate/translate.h"

namespace {

constexpr std::array<std::pair<UINT, const char*>, 26> kTexts{{
    {kStrWarningEvent, "Warning Event"},
    {kStrColumnType, "Type"},
    {kStrColumnDate, "Date"},
    {kStrColumnTime, "Datetime"},
    {kStrColumnFrom, "From"},
    {kStrColumnNumber, "Number"},
    {kStrColumnEvent, "Event"},
    {kStrChannelPager, "BP Pager"},
    {kStrChannelEmail, "Email"},
    {kStrChannelSms, "SMS"},
    {kStrChannelSound, "Speaker"},
    {kStrSendSuccess, "Send success"},
    {kStrSendFail, "Send fail"},
    {kStrInvalidData, "Invalid data"},
    {kStrEventDescription, "Event Description"},
    {kStrOpenLogError, "Open log error!"},
    {kStrLevelInformation, "Information"},
    {kStrLevelWarning, "Warning"},
    {kStrLevelError, "Error"},
    {kStrConfirmClearLog, "Are you sure delete all log?"},
    {kStrChannelPopup, "Window Information"},
    {kStrChannelNetMessage, "NT Message"},
    {kStrChannelVoice, "Voice"},
    {kStrChannelWebhook, "Webhook"},
    {kStrChannelCommand, "Command"},
    {kStrRepeatNote, "times since the last warning"},
}};

}  // namespace

const char* WarnText(UINT id) {
    for (const auto& [textId, text] : kTexts) {
        if (textId == id) {
            return text;
        }
    }
    return "";
}

const char* TranslatedWarnText(UINT id) {
    return GetTranslateText(WarnText(id));
}
