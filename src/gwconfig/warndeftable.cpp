// The receiver dialogs' statements.
#include "gwconfig/warndeftable.h"

#include <algorithm>

#include "gwconfig/dbtransaction.h"
#include "gwconfig/warnchannels.h"
#include "ovdb/ovdb.h"

namespace {

constexpr const char* kListSql =
    "SELECT DISTINCT  T_WarnDef.wt_id, wd_target, wd_user, wd_userid,wt_desc FROM T_Warn_type "
    "INNER JOIN T_WarnDef ON T_Warn_type.wt_id = T_WarnDef.wt_id  order by wd_userid ";
constexpr const char* kWarnTypesSql = "select wt_id, wt_desc from T_Warn_Type order by wt_id";
constexpr const char* kEventTypesSql = "select et_id, et_desc from T_Event_Type";

std::string Quoted(const std::string& text, char quote) {
    return quote + COvDB::EscapeText(text, quote) + quote;
}

std::string InsertSql(const WarnDefRow& r) {
    return "INSERT INTO T_WarnDef (et_id, wt_id,wd_user,wd_target,wd_desc,wd_memo,wd_userid,"
           "wd_active) VALUES (" +
           std::to_string(r.eventId) + ", " + std::to_string(r.channel) + "," +
           Quoted(r.user, '"') + "," + Quoted(r.target, '"') + "," + Quoted(r.desc, '"') + "," +
           Quoted(r.memo, '"') + "," + std::to_string(r.userId) + "," + std::to_string(r.active) +
           ")";
}

}  // namespace

bool CWarnDefTable::Query(const std::string& sql) {
    return m_db.Open(sql.c_str()) != 0 && m_db.MoveFirst() != 0;
}

bool CWarnDefTable::ListReceivers(std::vector<ReceiverListRow>* rows, int* highest) {
    if (!Query(kListSql)) {
        return false;
    }
    std::vector<ReceiverListRow> list;
    int top = 0;
    while (!m_db.IsEof()) {
        ReceiverListRow row;
        row.channel = m_db.GetIntValue("wt_id");
        row.contact = m_db.GetStringValue("wd_target");
        row.user = m_db.GetStringValue("wd_user");
        row.userId = m_db.GetIntValue("wd_userid");
        row.type = m_db.GetStringValue("wt_desc");
        top = std::max(top, row.userId);
        const bool system = row.user == kSystemUser;
        const bool noLevel = row.channel == kChannelPopup && row.contact == "0";
        if (!system && !noLevel) {
            if (row.channel >= kChannelSound && row.channel <= kChannelPopup) {
                row.contact.clear();
            }
            list.push_back(std::move(row));
        }
        if (!m_db.MoveNext()) {
            break;
        }
    }
    *rows = std::move(list);
    *highest = top;
    return true;
}

bool CWarnDefTable::WarnTypes(std::vector<WarnTypeName>* types) {
    if (!Query(kWarnTypesSql)) {
        return false;
    }
    std::vector<WarnTypeName> list;
    while (!m_db.IsEof()) {
        list.push_back({m_db.GetIntValue("wt_id"), m_db.GetStringValue("wt_desc")});
        if (!m_db.MoveNext()) {
            break;
        }
    }
    *types = std::move(list);
    return true;
}

bool CWarnDefTable::EventTypes(std::vector<EventTypeName>* types) {
    if (!Query(kEventTypesSql)) {
        return false;
    }
    std::vector<EventTypeName> list;
    while (!m_db.IsEof()) {
        list.push_back({m_db.GetIntValue("et_id"), m_db.GetStringValue("et_desc")});
        if (!m_db.MoveNext()) {
            break;
        }
    }
    *types = std::move(list);
    return true;
}

bool CWarnDefTable::Insert(const std::vector<WarnDefRow>& rows) {
    CDbTransaction transaction(m_db);
    if (!transaction.Began()) {
        return false;
    }
    for (const WarnDefRow& row : rows) {
        if (m_db.ExecuteSQL(InsertSql(row).c_str()) == 0) {
            return false;
        }
    }
    return transaction.Commit();
}

bool CWarnDefTable::Modify(int userId, const std::string& user, const std::string& contact) {
    const std::string sql = "update T_WarnDef set wd_user=" + Quoted(user, '\'') +
                            ", wd_target=" + Quoted(contact, '\'') +
                            " where wd_userid=" + std::to_string(userId);
    return m_db.ExecuteSQL(sql.c_str()) != 0;
}

bool CWarnDefTable::Delete(int userId) {
    const std::string sql = "delete from T_WarnDef where wd_userid=" + std::to_string(userId);
    return m_db.ExecuteSQL(sql.c_str()) != 0;
}

bool CWarnDefTable::HasReceivers(int channel, bool* any) {
    const std::string sql =
        "SELECT DISTINCT  wd_user, wd_target, wd_userid FROM T_WarnDef  WHERE wt_id=" +
        std::to_string(channel);
    if (m_db.Open(sql.c_str()) == 0 || m_db.MoveFirst() == 0) {
        return false;
    }
    *any = m_db.IsEof() == 0;
    return true;
}

bool CWarnDefTable::Rewrite(int channel, const std::vector<ChannelRowUpdate>& rows) {
    CDbTransaction transaction(m_db);
    if (!transaction.Began()) {
        return false;
    }
    for (const ChannelRowUpdate& row : rows) {
        const std::string sql = "update T_WarnDef set wd_desc=" + Quoted(row.desc, '\'') +
                                ", wd_active=" + std::to_string(row.active) +
                                " where wt_id=" + std::to_string(channel) +
                                " and et_id=" + std::to_string(row.eventId);
        if (m_db.ExecuteSQL(sql.c_str()) == 0) {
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
