// One test warning through the real sender of a channel, with the values
// on its page as they stand (not yet saved), so that a user knows before
// the power fails whether the mail server, the SMS gateway, the network
// message or the sound works. The result is the code the warning result log
// would record for the delivery, shown in its words.
//
// Each call blocks until the sender is done (a mail server may take up to
// WARNING sendtimeout seconds); the views call it off the GUI thread.
#pragma once

#include <string>

#include "contracts/export.h"
#include "gwconfig/emailpagemodel.h"
#include "gwconfig/smspagemodel.h"

enum class SendTestResult { kSent = 0, kInvalidData = 1, kSendFailed = 2 };

// "Send success", "Invalid data", "Send fail" (translated).
AW_EXPORT std::string SendTestResultText(SendTestResult result);

// Every sender below that fails says why in *why when given (the mail
// server's or gateway's answer, the program's exit status), for the words
// under the result.

// To one address; invalid data for an address (or sender) that is not one.
AW_EXPORT SendTestResult SendTestEmail(const EmailTestValues& values, const std::string& to,
                                       std::string* why = nullptr);
// Through the web gateway, to one mobile number.
AW_EXPORT SendTestResult SendTestSmsWeb(const SmsWebTestValues& values, const std::string& phone,
                                        std::string* why = nullptr);
// To every computer (the broadcast address of WARNING netmsgbroadcast).
AW_EXPORT SendTestResult SendTestNetMessage(int count);
// Plays the file count times.
AW_EXPORT SendTestResult SendTestSound(const std::string& path, int count);
// A test event (ovwarn/warnfacts.h: event 0, NOTIFYTYPE TEST) to a webhook
// contact (URL and format) or through a command line, as the warning engine
// sends an event; invalid data for a URL or line that is not one.
AW_EXPORT SendTestResult SendTestWebhook(const std::string& contact, std::string* why = nullptr);
AW_EXPORT SendTestResult SendTestCommand(const std::string& commandLine,
                                         std::string* why = nullptr);
