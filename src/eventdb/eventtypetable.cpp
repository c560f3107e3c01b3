// The event type catalogue's statements.
#include "eventdb/eventtypetable.h"

#include "eventdb/foreachrow.h"

const char* CEventTypeTable::NamesStatement() {
    return "select et_id,et_desc from t_event_type order by et_id";
}

const char* CEventTypeTable::RowsStatement() {
    return "select * from t_event_type";
}

bool CEventTypeTable::Names(std::vector<EventTypeName>* names) {
    return ReadRows(m_db, NamesStatement(), names, [&] {
        return EventTypeName{m_db.GetIntValue("et_id"), m_db.GetStringValue("et_desc")};
    });
}

bool CEventTypeTable::Count(int* rows) {
    if (m_db.Open("select count(*) as n from T_Event_Type") == 0 || m_db.MoveFirst() == 0 ||
        m_db.IsEof() != 0) {
        return false;
    }
    *rows = m_db.GetIntValue("n");
    return true;
}

bool CEventTypeTable::Rows(std::vector<EventTypeRow>* rows) {
    return ReadRows(m_db, RowsStatement(), rows, [&] {
        EventTypeRow t;
        t.eventId = m_db.GetIntValue("et_id");
        t.desc = m_db.GetStringValue("et_desc");
        t.param = m_db.GetIntValue("et_param");
        t.level = m_db.GetIntValue("et_level");
        t.condition.paramType = m_db.GetIntValue("et_param_type");
        t.condition.mask = m_db.GetIntValue("et_mask");
        t.condition.value1 = m_db.GetFloatValue("et_value1");
        t.condition.value2 = m_db.GetFloatValue("et_value2");
        return t;
    });
}
