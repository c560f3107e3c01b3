// Which rows of T_WarnDef a receiver has, and what they hold: the rows a
// new receiver gets on its channel, and the rows of a channel that follow
// the channel's settings (the pager codes and switches, the sound and voice
// files), rewritten whenever its page is saved.
//
// A pager receiver has two rows per condition the UPS type knows (the code
// sent when it begins and the code sent when it ends, each active while
// its switch is on); an SMS, e-mail, webhook or command receiver one row
// per event type of the catalogue (8 for a contact-signal UPS); a telephone receiver one row
// per event it is phoned about, with the voice file of the event.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "eventdb/eventtypetable.h"
#include "eventdb/warndefinitiontable.h"
#include "gwconfig/settingssnapshot.h"

// The rows the receiver dialogs write.
using WarnDefRow = WarnDefinitionRow;

// The rows of a new receiver of channel (pager, SMS, e-mail or telephone),
// with the settings of the snapshot and, for SMS and e-mail, the event types
// of the catalogue. Empty texts are stored as a single space.
AW_EXPORT std::vector<WarnDefRow> NewReceiverRows(int channel, const std::string& user,
                                                  const std::string& contact, int userId,
                                                  int upsType, const CSettingsSnapshot& snapshot,
                                                  const std::vector<EventTypeName>& eventTypes);

// One event row of a channel as its settings make it.
struct AW_EXPORT ChannelRowUpdate {
    int eventId = 0;
    std::string desc;
    int active = 0;
    bool operator==(const ChannelRowUpdate&) const = default;
};

// The rows of channel (pager, sound or telephone) that follow its settings
// now. Sound rows follow only while sounds are played at all (a count
// above 0). Other channels have none.
AW_EXPORT std::vector<ChannelRowUpdate> ChannelRewrite(int channel, int upsType,
                                                       const CSettingsSnapshot& snapshot);
