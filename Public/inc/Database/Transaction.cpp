// A scoped transaction over CSqliteTool's Begin, Commit and Rollback.
#include "Public/inc/Database/Transaction.h"

#include "Public/inc/Database/SqliteTool.h"

CTransaction::CTransaction(CSqliteTool& db) : m_db(db), m_bActive(db.Begin()) {}

CTransaction::~CTransaction()
{
    Rollback();
}

bool CTransaction::Commit()
{
    if (!m_bActive)
        return false;
    // The flag drops before the outcome is known, so after either result the destructor does not
    // end the same transaction again.
    m_bActive = false;
    return m_db.Commit();
}

void CTransaction::Rollback()
{
    if (!m_bActive)
        return;
    m_bActive = false;
    m_db.Rollback();
}

bool CTransaction::CommitAndBegin()
{
    const bool committed = Commit();
    // Runs even after a failed commit, so false can still leave a transaction open.
    m_bActive = m_db.Begin();
    return committed && m_bActive;
}
