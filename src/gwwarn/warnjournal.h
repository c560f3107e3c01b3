// The journal's line of one warning delivery, for the admin: the channel in
// plain words, the receiver, what was sent and how it went ("e-mail warning
// to alice@example.org sent: AC Fail"). Every channel writes it, the
// pop-up included, and so does a request whose channel has no worker.
#pragma once

#include <string>

#include "contracts/export.h"
#include "contracts/wintypes.h"
#include "gwwarn/warnrequest.h"

// The channel of a `wt_id` as the line names it: "pop-up", "sound", "pager",
// "e-mail", "SMS", "network message", "voice", "webhook", "command"; "" for
// an id that names no channel.
AW_EXPORT const char* WarnChannelWords(int warnType);

// The receiver and the text of a request as the line shows them (a
// webhook's URL without the credentials it may carry).
AW_EXPORT void DescribeWarnRequest(const CWarnRequest& request, std::string* to, std::string* what);

// Why a warning of a channel that the settings switch off was not sent.
inline constexpr const char* kWarnChannelSwitchedOff = "the channel is switched off";

// The line for a result (CWarnResultLog's codes): sent, not sent (invalid
// data: the channel is switched off or could not be set up, or the request
// was refused) or failed, with the reason when one is known. The receiver
// and the text come from the warning definitions and are escaped to keep to
// their line.
AW_EXPORT std::string WarnJournalLine(int warnType, WORD result, const std::string& to,
                                      const std::string& what, const std::string& reason = "");

// Writes that line about the event (`et_id`, or kNoJournalEvent): a notice
// when sent, else a warning.
AW_EXPORT void TellWarnJournal(int warnType, int event, WORD result, const std::string& to,
                               const std::string& what, const std::string& reason = "");
// The line of a warning that was not sent because the settings switch its
// channel off: the admin's choice, so only information, never a failure
// that `journalctl -p warning` lists.
AW_EXPORT void TellWarnJournalSwitchedOff(int warnType, int event, const std::string& to,
                                          const std::string& what);
