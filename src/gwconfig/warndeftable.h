// CWarnDefTable: what the receiver dialogs do with T_WarnDef and its
// catalogues, over the tables' readers and writers (eventdb): the list
// without the rows that are no receiver's, and the changes of several rows
// (adding a receiver, rewriting a channel) as one transaction, written whole
// or not at all.
//
// Every operation returns false when a statement failed (the facade logs
// why); the outputs are then left as they were.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "eventdb/warndefinitiontable.h"
#include "eventdb/warntypetable.h"
#include "gwconfig/receiverrows.h"

class COvDB;

// The name of the rows of the channels that have no receivers (sound,
// pop-up); no receiver may take it.
inline constexpr const char* kSystemUser = "SYSTEM";

class AW_EXPORT CWarnDefTable {
public:
    explicit CWarnDefTable(COvDB& db) : m_db(db) {}

    // The receivers, in receiver-number order, without the "SYSTEM" rows and
    // the pop-up rows without a level; *highest is the highest receiver
    // number of the table's rows (0 for none).
    bool ListReceivers(std::vector<ReceiverListRow>* rows, int* highest);
    // The channels (T_Warn_Type) and the event types (T_Event_Type).
    bool WarnTypes(std::vector<WarnTypeName>* types);
    bool EventTypes(std::vector<EventTypeName>* types);

    // Inserts the rows of a new receiver.
    bool Insert(const std::vector<WarnDefRow>& rows);
    // Renames a receiver and changes its contact, on all its rows.
    bool Modify(int userId, const std::string& user, const std::string& contact);
    bool Delete(int userId);

    // Whether the channel has any receiver (its rows, "SYSTEM" included).
    bool HasReceivers(int channel, bool* any);
    // Rewrites the channel's event rows, for all its receivers at once.
    bool Rewrite(int channel, const std::vector<ChannelRowUpdate>& rows);
    // After the channel's page has sent: when the channel has receivers,
    // rewrites their rows from the settings of the snapshot (receiverrows.h);
    // *rewritten says whether it had any.
    bool RewriteChannel(int channel, int upsType, const CSettingsSnapshot& snapshot,
                        bool* rewritten);

private:
    COvDB& m_db;
};
