// CWarnTypeTable: T_Warn_Type, the catalogue of warning channels (rows
// shipped with the database), whose names the receiver dialogs and
// ampwardenctl show.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"

class COvDB;

struct AW_EXPORT WarnTypeName {
    int channel = 0;   // wt_id
    std::string desc;  // wt_desc
};

class AW_EXPORT CWarnTypeTable {
public:
    explicit CWarnTypeTable(COvDB& db) : m_db(db) {}

    // The channels in wt_id order. false when the query failed (*types as it
    // was).
    bool Names(std::vector<WarnTypeName>* types);

private:
    COvDB& m_db;
};
