// Test warnings through the real senders.
#include "gwconfig/sendtest.h"

#include <unistd.h>

#include "gwconfig/gwconfigstrings.h"
#include "gwconfig/mailaddress.h"
#include "ovapi/commandline.h"
#include "ovapi/processpath.h"
#include "ovapi/settingstable.h"
#include "ovsms/phonenumber.h"
#include "ovwarn/ovcommandmsg.h"
#include "ovwarn/ovemailmsg.h"
#include "ovwarn/ovnetmsg.h"
#include "ovwarn/ovsmsmsg.h"
#include "ovwarn/ovsoundmsg.h"
#include "ovwarn/ovwebhookmsg.h"

namespace {

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "Ampwarden";
    }
    return name;
}

WarnFacts TestFacts() {
    std::string ups;
    if (const SettingRow* row = FindSetting(SettingKey::kNetUpsName)) {
        ups = ReadSetting(*row, SettingsFilePath()).text;
    }
    WarnFacts facts = TestWarnFacts(ups);
    facts.message = TranslatedConfigText(kStrTestText);
    return facts;
}

}  // namespace

std::string SendTestResultText(SendTestResult result) {
    switch (result) {
        case SendTestResult::kSent:
            return TranslatedConfigText(kStrTestSent);
        case SendTestResult::kInvalidData:
            return TranslatedConfigText(kStrTestInvalidData);
        case SendTestResult::kSendFailed:
            break;
    }
    return TranslatedConfigText(kStrTestSendFailed);
}

SendTestResult SendTestEmail(const EmailTestValues& v, const std::string& to, std::string* why) {
    if (v.server.empty() || !IsMailAddress(to) || !IsMailAddress(v.sender)) {
        return SendTestResult::kInvalidData;
    }
    COvEmailMsg sender;
    if (sender.Init(v.server.c_str(), v.sender.c_str(), v.auth ? v.user.c_str() : nullptr,
                    v.auth ? v.password.c_str() : nullptr) == 0) {
        return SendTestResult::kInvalidData;
    }
    if (sender.SendMsg(to.c_str(), TranslatedConfigText(kStrTestSubject),
                       TranslatedConfigText(kStrTestText)) != 0) {
        return SendTestResult::kSent;
    }
    if (why != nullptr) {
        *why = sender.LastFailure();
    }
    return SendTestResult::kSendFailed;
}

SendTestResult SendTestSmsWeb(const SmsWebTestValues& v, const std::string& phone,
                              std::string* why) {
    if (v.gateway.empty() || !IsPhoneNumber(phone.c_str())) {
        return SendTestResult::kInvalidData;
    }
    COvSMSMsg sender;
    if (sender.SendMsg(v.gateway.c_str(), v.userCode.c_str(), v.password.c_str(), phone.c_str(),
                       TranslatedConfigText(kStrTestText), v.extend.c_str()) != 0) {
        return SendTestResult::kSent;
    }
    if (why != nullptr) {
        *why = sender.LastFailure();
    }
    return SendTestResult::kSendFailed;
}

SendTestResult SendTestNetMessage(int count) {
    if (count <= 0) {
        return SendTestResult::kInvalidData;
    }
    COvNetMsg sender;
    const std::string from = "HostName:" + HostName();
    return sender.SendMsg(from.c_str(), TranslatedConfigText(kStrTestText), "*", count) > 0
               ? SendTestResult::kSent
               : SendTestResult::kSendFailed;
}

SendTestResult SendTestSound(const std::string& path, int count) {
    if (path.empty() || count <= 0) {
        return SendTestResult::kInvalidData;
    }
    COvSoundMsg sender;
    return sender.SendMsg(path.c_str(), count) != -1 ? SendTestResult::kSent
                                                     : SendTestResult::kSendFailed;
}

SendTestResult SendTestWebhook(const std::string& contact, std::string* why) {
    if (!IsWebhookUrl(ParseWebhookContact(contact).url)) {
        return SendTestResult::kInvalidData;
    }
    COvWebhookMsg sender;
    if (sender.SendMsg(contact, TestFacts()) != 0) {
        return SendTestResult::kSent;
    }
    if (why != nullptr) {
        *why = sender.LastError();
    }
    return SendTestResult::kSendFailed;
}

SendTestResult SendTestCommand(const std::string& commandLine, std::string* why) {
    std::vector<std::string> words;
    if (!SplitCommandLine(commandLine, words) || words.empty()) {
        return SendTestResult::kInvalidData;
    }
    COvCommandMsg sender;
    if (sender.SendMsg(commandLine, TestFacts()) != 0) {
        return SendTestResult::kSent;
    }
    if (why != nullptr) {
        *why = sender.LastError();
    }
    return SendTestResult::kSendFailed;
}
