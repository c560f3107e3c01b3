// "ampwardenctl test CHANNEL [RECEIVER]": one test warning through the
// real sender of a channel, with the settings the service holds (the same
// sends as the dialogs' "Send test"), each result in words. E-mail and SMS
// go to the receiver named (by number, name or contact), or to every
// receiver of the channel; an SMS test goes through the web gateway, so it
// needs WARNING issmsmode=1; a network message goes to every computer; the
// sound test plays the mains failure's sound (or the file named); a webhook
// or command test sends a test event (NOTIFYTYPE TEST) to the receiver named
// or to every one of the channel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gwconfig/sendtest.h"
#include "gwconfig/settingssnapshot.h"
#include "gwconfig/warndeftable.h"

struct TestSendTarget {
    std::string who;  // "alice <alice@example.org>", an address, a file
    std::string contact;
};

struct TestSendOutcome {
    TestSendTarget target;
    SendTestResult result = SendTestResult::kSendFailed;
    std::string why;  // why a send failed, as the dialogs say it; may be empty
};

// Who is sent to; false with the message for a channel that has no test
// send, a receiver that is not one, or none to send to.
bool TestSendTargets(int channel, const std::optional<std::string>& receiver,
                     const CSettingsSnapshot& snapshot,
                     const std::vector<ReceiverListRow>& receivers,
                     std::vector<TestSendTarget>* targets, std::string* message);

// Sends to one target.
TestSendOutcome TestSend(int channel, const TestSendTarget& target,
                         const CSettingsSnapshot& snapshot);

// "email to alice <alice@example.org>: Send success", or "...: Send fail:
// " and the reason where the sender gave one.
std::string TestSendLine(int channel, const TestSendOutcome& outcome);
