// One change as a whole.
#include "eventdb/dbtransaction.h"

#include "ovdb/ovdb.h"

CDbTransaction::CDbTransaction(COvDB& db) : m_db(db) {
    // BEGIN is understood by both SQLite and MariaDB.
    m_began = m_db.ExecuteSQL("BEGIN") != 0;
}

CDbTransaction::~CDbTransaction() {
    if (m_began && !m_done) {
        m_db.ExecuteSQL("ROLLBACK");
    }
}

bool CDbTransaction::Commit() {
    if (!m_began || m_done) {
        return false;
    }
    m_done = true;
    if (m_db.ExecuteSQL("COMMIT") != 0) {
        return true;
    }
    m_db.ExecuteSQL("ROLLBACK");
    return false;
}
