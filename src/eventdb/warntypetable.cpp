// The channel catalogue's statement.
#include "eventdb/warntypetable.h"

#include "eventdb/foreachrow.h"

bool CWarnTypeTable::Names(std::vector<WarnTypeName>* types) {
    return ReadRows(m_db, "select wt_id, wt_desc from T_Warn_Type order by wt_id", types, [&] {
        return WarnTypeName{m_db.GetIntValue("wt_id"), m_db.GetStringValue("wt_desc")};
    });
}
