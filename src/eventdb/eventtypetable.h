// CEventTypeTable: T_Event_Type, the catalogue of event types (rows shipped
// with the database): the names of the events, which the service, the
// agent, the dialogs and the demo show, and the whole rows, with which the
// warning engine detects the events.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

class COvDB;

// An event's id and its name as stored (English, untranslated).
struct AW_EXPORT EventTypeName {
    int eventId = 0;   // et_id
    std::string desc;  // et_desc
};

// The comparison columns of one row: how the value of the item et_param is
// compared to detect the event (gwwarn/eventcondition.h applies them).
struct EventCondition {
    int paramType = 0;  // et_param_type
    int mask = 0;       // et_mask
    float value1 = 0;   // et_value1
    float value2 = 0;   // et_value2
};

// One whole row.
struct EventTypeRow {
    int eventId = 0;           // et_id
    std::string desc;          // et_desc (translated once read, by the warning engine)
    int param = 0;             // et_param: the item that carries the value
    int level = 0;             // et_level: 0 general, 1 warning, 2 severe
    EventCondition condition;  // et_param_type, et_mask, et_value1, et_value2
};

class AW_EXPORT CEventTypeTable {
public:
    explicit CEventTypeTable(COvDB& db) : m_db(db) {}

    // The statements, for the callers' log lines.
    static const char* NamesStatement();
    static const char* RowsStatement();

    // Every event's id and name, in et_id order. false when the query failed
    // (*names as it was).
    bool Names(std::vector<EventTypeName>* names);
    // Every row, in the table's order. false when the query failed (*rows as
    // it was).
    bool Rows(std::vector<EventTypeRow>* rows);
    // How many rows the catalogue has. false when the query failed.
    bool Count(int* rows);

private:
    COvDB& m_db;
};
