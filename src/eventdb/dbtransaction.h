// CDbTransaction: the statements of one change (a receiver's rows, a
// channel's rewrite, a new planned task) as a whole: begun on construction,
// kept only by Commit, undone otherwise, so that a database that refuses a
// statement half way (read-only, locked by another program) is left as it
// was. Works the same on both backends of COvDB.
#pragma once

#include "contracts/export.h"

class COvDB;

class AW_EXPORT CDbTransaction {
public:
    explicit CDbTransaction(COvDB& db);
    // Undoes what was not committed.
    ~CDbTransaction();
    CDbTransaction(const CDbTransaction&) = delete;
    CDbTransaction& operator=(const CDbTransaction&) = delete;

    // Whether the transaction began.
    bool Began() const { return m_began; }
    // Keeps the change. false when it could not be kept (it is then undone).
    bool Commit();

private:
    COvDB& m_db;
    bool m_began = false;
    bool m_done = false;
};
