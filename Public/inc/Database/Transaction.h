// CTransaction: a transaction of the calling thread on one connection, ended on every path. Batch
// writers (the local scan, unbinding a folder, login and calendar batches) hold one for the batch: it
// commits only when asked and rolls back when it goes out of scope still open, so an early return or
// a failed write never leaves half a batch behind or a transaction open on the shared connection.
#pragma once

class CSqliteTool;

class CTransaction
{
public:
    explicit CTransaction(CSqliteTool& db);
    ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    // False when BEGIN failed (closed object): the writes would then run one by one, so callers stop.
    bool IsActive() const { return m_bActive; }
    // Commits; a commit that fails rolls back. False when nothing was committed.
    bool Commit();
    void Rollback();
    // Commits and begins again: the boundary of a long batch, where other threads get their turn.
    bool CommitAndBegin();

private:
    CSqliteTool& m_db;
    bool m_bActive;
};
