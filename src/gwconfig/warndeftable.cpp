// The receiver dialogs' statements.
#include "gwconfig/warndeftable.h"

#include <algorithm>

#include "eventdb/dbtransaction.h"
#include "eventdb/eventtypetable.h"
#include "gwconfig/warnchannels.h"

bool CWarnDefTable::ListReceivers(std::vector<ReceiverListRow>* rows, int* highest) {
    std::vector<ReceiverListRow> stored;
    if (!CWarnDefinitionTable(m_db).Receivers(&stored)) {
        return false;
    }
    std::vector<ReceiverListRow> list;
    int top = 0;
    for (ReceiverListRow& row : stored) {
        top = std::max(top, row.userId);
        const bool system = row.user == kSystemUser;
        const bool noLevel = row.channel == kChannelPopup && row.contact == "0";
        if (!system && !noLevel) {
            if (row.channel >= kChannelSound && row.channel <= kChannelPopup) {
                row.contact.clear();
            }
            list.push_back(std::move(row));
        }
    }
    *rows = std::move(list);
    *highest = top;
    return true;
}

bool CWarnDefTable::WarnTypes(std::vector<WarnTypeName>* types) {
    return CWarnTypeTable(m_db).Names(types);
}

bool CWarnDefTable::EventTypes(std::vector<EventTypeName>* types) {
    return CEventTypeTable(m_db).Names(types);
}

bool CWarnDefTable::Insert(const std::vector<WarnDefRow>& rows) {
    CDbTransaction transaction(m_db);
    if (!transaction.Began()) {
        return false;
    }
    CWarnDefinitionTable table(m_db);
    for (const WarnDefRow& row : rows) {
        if (!table.Insert(row)) {
            return false;
        }
    }
    return transaction.Commit();
}

bool CWarnDefTable::Modify(int userId, const std::string& user, const std::string& contact) {
    return CWarnDefinitionTable(m_db).Rename(userId, user, contact);
}

bool CWarnDefTable::Delete(int userId) {
    return CWarnDefinitionTable(m_db).DeleteReceiver(userId);
}

bool CWarnDefTable::HasReceivers(int channel, bool* any) {
    return CWarnDefinitionTable(m_db).HasRows(channel, any);
}

bool CWarnDefTable::Rewrite(int channel, const std::vector<ChannelRowUpdate>& rows) {
    CDbTransaction transaction(m_db);
    if (!transaction.Began()) {
        return false;
    }
    CWarnDefinitionTable table(m_db);
    for (const ChannelRowUpdate& row : rows) {
        if (!table.SetText(channel, row.eventId, row.desc, row.active)) {
            return false;
        }
    }
    return transaction.Commit();
}

bool CWarnDefTable::RewriteChannel(int channel, int upsType, const CSettingsSnapshot& snapshot,
                                   bool* rewritten) {
    *rewritten = false;
    bool any = false;
    if (!HasReceivers(channel, &any)) {
        return false;
    }
    if (!any) {
        return true;
    }
    const std::vector<ChannelRowUpdate> rows = ChannelRewrite(channel, upsType, snapshot);
    if (rows.empty()) {
        return true;
    }
    if (!Rewrite(channel, rows)) {
        return false;
    }
    *rewritten = true;
    return true;
}
