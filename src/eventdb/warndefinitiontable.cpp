// The warning definitions' statements.
#include "eventdb/warndefinitiontable.h"

#include "eventdb/foreachrow.h"
#include "eventdb/sqltext.h"

std::string CWarnDefinitionTable::DefinitionsStatement(const std::vector<int>& channels) {
    std::string where;
    for (int channel : channels) {
        where +=
            (where.empty() ? " where (" : " or ") + std::string("wt_id=") + std::to_string(channel);
    }
    if (!where.empty()) {
        where += ")";
    }
    return "select et_id, wt_id, wd_user,wd_target, wd_desc, wd_memo,wd_active from t_warndef" +
           where + " order by wd_id";
}

bool CWarnDefinitionTable::Definitions(std::vector<WarnDefinitionRow>* rows,
                                       const std::vector<int>& channels) {
    return ReadRows(m_db, DefinitionsStatement(channels), rows, [&] {
        WarnDefinitionRow d;
        d.eventId = m_db.GetIntValue("et_id");
        d.warnType = m_db.GetIntValue("wt_id");
        d.active = m_db.GetIntValue("wd_active");
        d.user = m_db.GetStringValue("wd_user");
        d.target = m_db.GetStringValue("wd_target");
        d.desc = m_db.GetStringValue("wd_desc");
        d.memo = m_db.GetStringValue("wd_memo");
        return d;
    });
}

bool CWarnDefinitionTable::Receivers(std::vector<ReceiverListRow>* rows) {
    return ReadRows(m_db,
                    "SELECT DISTINCT  T_WarnDef.wt_id, wd_target, wd_user, wd_userid,wt_desc FROM "
                    "T_Warn_type INNER JOIN T_WarnDef ON T_Warn_type.wt_id = T_WarnDef.wt_id  "
                    "order by wd_userid ",
                    rows, [&] {
                        ReceiverListRow row;
                        row.channel = m_db.GetIntValue("wt_id");
                        row.contact = m_db.GetStringValue("wd_target");
                        row.user = m_db.GetStringValue("wd_user");
                        row.userId = m_db.GetIntValue("wd_userid");
                        row.type = m_db.GetStringValue("wt_desc");
                        return row;
                    });
}

bool CWarnDefinitionTable::HasRows(int channel, bool* any) {
    const std::string sql =
        "SELECT DISTINCT  wd_user, wd_target, wd_userid FROM T_WarnDef  WHERE wt_id=" +
        std::to_string(channel);
    if (m_db.Open(sql.c_str()) == 0 || m_db.MoveFirst() == 0) {
        return false;
    }
    *any = m_db.IsEof() == 0;
    return true;
}

bool CWarnDefinitionTable::Insert(const WarnDefinitionRow& r) {
    const std::string sql =
        "INSERT INTO T_WarnDef (et_id, wt_id,wd_user,wd_target,wd_desc,wd_memo,wd_userid,"
        "wd_active) VALUES (" +
        std::to_string(r.eventId) + ", " + std::to_string(r.warnType) + "," + SqlText(r.user, '"') +
        "," + SqlText(r.target, '"') + "," + SqlText(r.desc, '"') + "," + SqlText(r.memo, '"') +
        "," + std::to_string(r.userId) + "," + std::to_string(r.active) + ")";
    return m_db.ExecuteSQL(sql.c_str()) != 0;
}

bool CWarnDefinitionTable::Rename(int userId, const std::string& user, const std::string& contact) {
    const std::string sql = "update T_WarnDef set wd_user=" + SqlText(user) +
                            ", wd_target=" + SqlText(contact) +
                            " where wd_userid=" + std::to_string(userId);
    return m_db.ExecuteSQL(sql.c_str()) != 0;
}

bool CWarnDefinitionTable::DeleteReceiver(int userId) {
    const std::string sql = "delete from T_WarnDef where wd_userid=" + std::to_string(userId);
    return m_db.ExecuteSQL(sql.c_str()) != 0;
}

std::string CWarnDefinitionTable::SetTextStatement(int channel, int eventId,
                                                   const std::string& desc, int active) {
    return "update T_WarnDef set wd_desc=" + SqlText(desc) +
           ", wd_active=" + std::to_string(active) + " where wt_id=" + std::to_string(channel) +
           " and et_id=" + std::to_string(eventId);
}

bool CWarnDefinitionTable::SetText(int channel, int eventId, const std::string& desc, int active) {
    return m_db.ExecuteSQL(SetTextStatement(channel, eventId, desc, active).c_str()) != 0;
}
