// One run of a prepared statement on a table's connection, held under the connection's lock.
#include "Public/inc/Database/SqlStatement.h"

#include "Public/inc/Database/PathPrefix.h"
#include "Public/inc/Database/SqliteTool.h"

#include <sqlite3.h>

// The lock is taken before the body touches the connection or its statements, and is held for the
// life of the object. Keep the object short-lived: other threads wait for it.
CSqlStatement::CSqlStatement(CSqliteTool& db, std::string_view sql) : m_db(db), m_guard(db.m_lock)
{
    // A constructor returns no result, so a closed database or bad SQL is kept in m_bFailed, and
    // later binds and steps fail on it.
    const int rc = db.m_pDB ? db.m_statements.Take(db.m_pDB, sql, m_lease) : SQLITE_MISUSE;
    if (rc != SQLITE_OK) {
        m_bFailed = true;
        db.NoteFailure(rc);
    }
}

CSqlStatement::~CSqlStatement()
{
    // The statement goes back while m_guard still holds the lock, since members are destroyed
    // after this body.
    m_db.m_statements.Give(m_lease);
}

// A failed bind marks the statement failed, and a failed statement binds nothing more.
bool CSqlStatement::Took(int rc)
{
    if (rc != SQLITE_OK) {
        m_bFailed = true;
        m_db.NoteFailure(rc);
    }
    return !m_bFailed;
}

bool CSqlStatement::BindText(int index, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the bound in
    // BindPrefixRange may die after the call.
    return !m_bFailed && Took(sqlite3_bind_text(m_lease.pStmt, index, value.data(),
                                                static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

bool CSqlStatement::BindInt(int index, int value)
{
    return !m_bFailed && Took(sqlite3_bind_int(m_lease.pStmt, index, value));
}

bool CSqlStatement::BindInt64(int index, int64_t value)
{
    return !m_bFailed && Took(sqlite3_bind_int64(m_lease.pStmt, index, value));
}

bool CSqlStatement::BindDouble(int index, double value)
{
    return !m_bFailed && Took(sqlite3_bind_double(m_lease.pStmt, index, value));
}

bool CSqlStatement::BindPrefixRange(const std::string& prefix)
{
    // Occupies parameters 1 and 2; further values start at 3.
    return BindText(1, prefix) && BindText(2, PrefixUpperBound(prefix));
}

bool CSqlStatement::Reset()
{
    // Lets Step run the statement again. SQLite keeps the bound values across a reset, and a
    // failure is not cleared.
    m_bDone = false;
    return !m_bFailed && Took(sqlite3_reset(m_lease.pStmt));
}

CSqlStatement::EStep CSqlStatement::Step()
{
    if (m_bFailed)
        return EStep::Error;
    if (m_bDone)
        return EStep::Done; // stepping a finished statement again would run it a second time
    const int rc = sqlite3_step(m_lease.pStmt);
    switch (rc) {
    case SQLITE_ROW:
        return EStep::Row;
    case SQLITE_DONE:
        m_bDone = true;
        return EStep::Done;
    // SQLITE_BUSY ends here too: nothing is retried.
    default:
        m_bFailed = true;
        m_db.NoteFailure(rc);
        return EStep::Error;
    }
}

std::string CSqlStatement::Text(int column) const
{
    // Columns count from 0, bind parameters from 1. Read them only after Step has returned Row.
    return CSqliteTool::ColumnText(m_lease.pStmt, column);
}

int CSqlStatement::Int(int column) const
{
    return sqlite3_column_int(m_lease.pStmt, column);
}

int64_t CSqlStatement::Int64(int column) const
{
    return sqlite3_column_int64(m_lease.pStmt, column);
}

double CSqlStatement::Double(int column) const
{
    return sqlite3_column_double(m_lease.pStmt, column);
}
