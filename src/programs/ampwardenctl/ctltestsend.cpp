// Test sends.
#include "ctltestsend.h"

#include "contracts/items.h"
#include "ctlchannels.h"
#include "gwconfig/emailpagemodel.h"
#include "gwconfig/smspagemodel.h"
#include "gwconfig/soundresourcemodel.h"
#include "gwconfig/warnchannels.h"

namespace {

bool Fail(std::string* message, const std::string& text) {
    *message = text;
    return false;
}

std::string Who(const ReceiverListRow& r) {
    return r.user + " <" + r.contact + ">";
}

// The channel's receivers, or those the key names (number, name, contact);
// a contact that is no receiver's is taken as it is.
bool Receivers(int channel, const std::optional<std::string>& key,
               const std::vector<ReceiverListRow>& receivers, std::vector<TestSendTarget>* out,
               std::string* message) {
    for (const ReceiverListRow& r : receivers) {
        if (r.channel == channel &&
            (!key || std::to_string(r.userId) == *key || r.user == *key || r.contact == *key)) {
            out->push_back({Who(r), r.contact});
        }
    }
    if (out->empty() && key) {
        out->push_back({*key, *key});
    }
    if (out->empty()) {
        return Fail(message, "the " + WordOfChannel(channel) +
                                 " channel has no receiver: add one, or name the contact to "
                                 "send the test to");
    }
    return true;
}

}  // namespace

bool TestSendTargets(int channel, const std::optional<std::string>& receiver,
                     const CSettingsSnapshot& snapshot,
                     const std::vector<ReceiverListRow>& receivers,
                     std::vector<TestSendTarget>* targets, std::string* message) {
    targets->clear();
    switch (channel) {
        case kChannelEmail:
        case kChannelWebhook:
        case kChannelCommand:
            return Receivers(channel, receiver, receivers, targets, message);
        case kChannelSms:
            if (snapshot.IntOrDefault(kItemIsSmsMode) != CSmsPageModel::kModeInternet) {
                return Fail(message,
                            "SMS warnings go through the GSM modem, which the service holds: a "
                            "test send goes through the web gateway only (WARNING issmsmode=1)");
            }
            return Receivers(channel, receiver, receivers, targets, message);
        case kChannelNetMessage:
            targets->push_back({"every computer", ""});
            return true;
        case kChannelSound: {
            const std::string file =
                receiver ? *receiver : snapshot.TextOrDefault(kItemSoundFileVolt);
            if (file.empty()) {
                return Fail(message, "no sound is set for a mains failure: name the file to play");
            }
            targets->push_back({file, SoundFolder() + file});
            return true;
        }
        default:
            return Fail(message,
                        "a test send is offered for email, sms, netmsg, sound, webhook and "
                        "command");
    }
}

TestSendOutcome TestSend(int channel, const TestSendTarget& target,
                         const CSettingsSnapshot& snapshot) {
    TestSendOutcome outcome{target, SendTestResult::kInvalidData, {}};
    switch (channel) {
        case kChannelEmail: {
            CEmailPageModel page;
            page.Load(snapshot);
            outcome.result = SendTestEmail(page.TestValues(), target.contact, &outcome.why);
            break;
        }
        case kChannelSms: {
            CSmsPageModel page;
            page.Load(snapshot);
            outcome.result = SendTestSmsWeb(page.TestValues(), target.contact, &outcome.why);
            break;
        }
        case kChannelNetMessage:
            outcome.result = SendTestNetMessage(snapshot.IntOrDefault(kItemBroadcastNum));
            break;
        case kChannelSound:
            outcome.result = SendTestSound(target.contact, snapshot.IntOrDefault(kItemSoundDegree));
            break;
        case kChannelWebhook:
            outcome.result = SendTestWebhook(target.contact, &outcome.why);
            break;
        case kChannelCommand:
            outcome.result = SendTestCommand(target.contact, &outcome.why);
            break;
        default:
            break;
    }
    return outcome;
}

std::string TestSendLine(int channel, const TestSendOutcome& outcome) {
    std::string line = WordOfChannel(channel) + " to " + outcome.target.who + ": " +
                       SendTestResultText(outcome.result);
    if (!outcome.why.empty()) {
        line += ": " + outcome.why;
    }
    return line;
}
