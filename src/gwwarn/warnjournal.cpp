// The journal's delivery lines.
#include "gwwarn/warnjournal.h"

#include "gwwarn/gwwarnlog.h"
#include "gwwarn/warnchannel.h"
#include "gwwarn/warnresultlog.h"
#include "ovapi/journal.h"
#include "ovapi/loggedvalue.h"
#include "ovwarn/webhooktarget.h"

const char* WarnChannelWords(int warnType) {
    switch (warnType) {
        case kWarnTypePager:
            return "pager";
        case kWarnTypeSms:
            return "SMS";
        case kWarnTypeEmail:
            return "e-mail";
        case kWarnTypeSound:
            return "sound";
        case kWarnTypeNetMessage:
            return "network message";
        case kWarnTypePopup:
            return "pop-up";
        case kWarnTypeVoice:
            return "voice";
        case kWarnTypeWebhook:
            return "webhook";
        case kWarnTypeCommand:
            return "command";
        default:
            return "";
    }
}

void DescribeWarnRequest(const CWarnRequest& request, std::string* to, std::string* what) {
    to->clear();
    what->clear();
    switch (request.Type()) {
        case kWarnTypePager:
            *to = request.Text(CWarnRequest::kPagerNumber);
            *what = request.Text(CWarnRequest::kPagerText);
            break;
        case kWarnTypeSms:
            *to = request.Text(CWarnRequest::kSmsNumber);
            *what = request.Text(CWarnRequest::kSmsMessage);
            break;
        case kWarnTypeEmail:
            *to = request.Text(CWarnRequest::kEmailAddress);
            *what = request.Text(CWarnRequest::kEmailSubject);
            break;
        case kWarnTypeSound:
            *to = "the loudspeaker";
            *what = request.Text(CWarnRequest::kSoundPath);
            break;
        case kWarnTypeNetMessage:
            *to = "every computer";
            *what = request.Text(CWarnRequest::kNetText);
            break;
        case kWarnTypeVoice:
            *to = request.Text(CWarnRequest::kVoiceNumber);
            *what = request.Text(CWarnRequest::kVoicePath);
            break;
        case kWarnTypeWebhook:
            // Never the credentials a URL may carry.
            *to = WebhookUrlForLog(request.Text(CWarnRequest::kReceiverContact));
            *what = request.Text(CWarnRequest::kReceiverText);
            break;
        case kWarnTypeCommand:
            *to = request.Text(CWarnRequest::kReceiverContact);
            *what = request.Text(CWarnRequest::kReceiverText);
            break;
        default:
            break;
    }
}

std::string WarnJournalLine(int warnType, WORD result, const std::string& to,
                            const std::string& what, const std::string& reason) {
    const char* words = WarnChannelWords(warnType);
    std::string line = *words != 0 ? words : "warning type " + std::to_string(warnType);
    line += " warning to " + LoggedValue(to);
    if (result == CWarnResultLog::kSent) {
        line += " sent";
    } else if (result == CWarnResultLog::kInvalidData) {
        line +=
            " not sent: " + (reason.empty() ? std::string("invalid data") : LoggedValue(reason));
    } else {
        line += " failed";
        if (!reason.empty()) {
            line += ": " + LoggedValue(reason);
        }
    }
    return line + ": " + LoggedValue(what);
}

void TellWarnJournal(int warnType, int event, WORD result, const std::string& to,
                     const std::string& what, const std::string& reason) {
    JournalStory(
        result == CWarnResultLog::kSent ? JournalPriority::kNotice : JournalPriority::kWarning,
        kGwWarnModule, event, "%s", WarnJournalLine(warnType, result, to, what, reason).c_str());
}

void TellWarnJournalSwitchedOff(int warnType, int event, const std::string& to,
                                const std::string& what) {
    JournalStory(
        JournalPriority::kInfo, kGwWarnModule, event, "%s",
        WarnJournalLine(warnType, CWarnResultLog::kInvalidData, to, what, kWarnChannelSwitchedOff)
            .c_str());
}
