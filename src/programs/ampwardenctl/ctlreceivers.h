// "ampwardenctl receivers": the people warned through the pager, SMS,
// e-mail and the telephone, listed, added and removed with the rows and
// checks of the Warning Receiver dialog (CReceiverModel, CWarnDefTable),
// so that a receiver added here is one the dialog shows and the warning
// engine warns.
#pragma once

#include <string>
#include <vector>

#include "ctlevents.h"
#include "gwconfig/settingssnapshot.h"
#include "gwconfig/warndeftable.h"

class COvDB;

// The receivers as a table (ID, channel, name, contact) or JSON lines.
std::string ReceiversListing(const std::vector<ReceiverListRow>& rows, ListFormat format);

// The receivers whose number (as text) or name is key.
std::vector<ReceiverListRow> FindReceivers(const std::vector<ReceiverListRow>& rows,
                                           const std::string& key);

// Adds a receiver of the channel word; false with the dialog's message for a
// value it refuses or a database that did not take it. *userId: the new
// receiver's number.
bool AddReceiver(COvDB& db, const std::string& channelWord, const std::string& name,
                 const std::string& contact, const std::string& code, int upsType,
                 const CSettingsSnapshot& snapshot, int* userId, std::string* message);
