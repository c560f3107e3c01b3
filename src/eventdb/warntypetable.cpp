// The channel catalogue's statement.
#include "eventdb/warntypetable.h"

#include "eventdb/foreachrow.h"

bool CWarnTypeTable::Names(std::vector<WarnTypeName>* types) {
    std::vector<WarnTypeName> read;
    if (!ForEachRow(m_db, "select wt_id, wt_desc from T_Warn_Type order by wt_id", [&] {
            read.push_back({m_db.GetIntValue("wt_id"), m_db.GetStringValue("wt_desc")});
        })) {
        return false;
    }
    *types = std::move(read);
    return true;
}
