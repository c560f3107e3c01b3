// Channel codes and the names shown for channels, results and levels.
#include "gwwarn/warnchannel.h"

#include "gwwarn/gwwarnstrings.h"
#include "gwwarn/warnresultlog.h"

int ChannelCodeOf(int warnType) {
    switch (warnType) {
        case kWarnTypePager:
            return kChannelPager;
        case kWarnTypeSms:
            return kChannelSms;
        case kWarnTypeEmail:
            return kChannelEmail;
        case kWarnTypeSound:
            return kChannelSound;
        case kWarnTypeNetMessage:
            return kChannelNetMessage;
        case kWarnTypePopup:
            return kChannelPopup;
        case kWarnTypeVoice:
            return kChannelVoice;
        case kWarnTypeWebhook:
            return kChannelWebhook;
        case kWarnTypeCommand:
            return kChannelCommand;
        default:
            return -1;
    }
}

const char* ChannelName(int channelCode) {
    switch (channelCode) {
        case kChannelPager:
            return TranslatedWarnText(kStrChannelPager);
        case kChannelSms:
            return TranslatedWarnText(kStrChannelSms);
        case kChannelEmail:
            return TranslatedWarnText(kStrChannelEmail);
        case kChannelSound:
            return TranslatedWarnText(kStrChannelSound);
        case kChannelNetMessage:
            return TranslatedWarnText(kStrChannelNetMessage);
        case kChannelPopup:
            return TranslatedWarnText(kStrChannelPopup);
        case kChannelVoice:
            return TranslatedWarnText(kStrChannelVoice);
        case kChannelWebhook:
            return TranslatedWarnText(kStrChannelWebhook);
        case kChannelCommand:
            return TranslatedWarnText(kStrChannelCommand);
        default:
            return "";
    }
}

const char* ResultName(int result) {
    switch (result) {
        case CWarnResultLog::kSent:
            return TranslatedWarnText(kStrSendSuccess);
        case CWarnResultLog::kInvalidData:
            return TranslatedWarnText(kStrInvalidData);
        default:
            return TranslatedWarnText(kStrSendFail);
    }
}

const char* LevelName(int level) {
    switch (level) {
        case 0:
            return TranslatedWarnText(kStrLevelInformation);
        case 1:
            return TranslatedWarnText(kStrLevelWarning);
        default:
            return TranslatedWarnText(kStrLevelError);
    }
}

std::string ResultStatus(int channelCode, int result) {
    return std::string(ChannelName(channelCode)) + " " + ResultName(result);
}
