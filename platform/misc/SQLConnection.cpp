// SQLite behind the utility library's connection objects.
#include "platform/misc/SQLConnection.h"

#include <sqlite3.h>

#include <cstring>

namespace misc {

namespace {

// The time a connection waits for another connection's write lock on the same file (another listing
// being stored, another Explorer process) before a statement gives up with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// SQLITE_ROW and SQLITE_DONE are how a step reports progress, so they must not doom a transaction.
bool IsFailure(int rc)
{
    return rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE;
}

// The length of text cut to at most room bytes without splitting a UTF-8 character.
size_t CutUtf8(const char* text, size_t length, size_t room)
{
    // A null text comes with length 0 and returns here, before any byte is read.
    if (length <= room)
        return length;
    size_t cut = room;
    // text[cut] is the first byte dropped; while it is a continuation byte the cut is inside a
    // character. For the bytes 61 C3 A9 and room 2, A9 moves the cut to 1, where C3 starts a
    // character, so only 61 is kept.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

// ---- result set ----

void SQLResultSet::Close()
{
    // Ends the read, so the statement holds no snapshot or lock. The code reset returns can be
    // dropped, as Next has already noted a failed step.
    sqlite3_reset(m_statement.m_lease.pStmt);
    delete this;
}

bool SQLResultSet::Next()
{
    // Another step after the end would make SQLite run the query again from its first row.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_statement.m_lease.pStmt);
    if (rc == SQLITE_ROW)
        return true;
    m_statement.m_connection.Note(rc);
    m_done = true;
    return false;
}

int SQLResultSet::GetInt(int column) const
{
    return sqlite3_column_int(m_statement.m_lease.pStmt, column);
}

void SQLResultSet::GetString(int column, char* buffer, int size) const
{
    if (!buffer || size <= 0)
        return;
    sqlite3_stmt* stmt = m_statement.m_lease.pStmt;
    // The text must be fetched before its byte count: fetching may convert the value, and the
    // count then belongs to the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const size_t length = text ? static_cast<size_t>(sqlite3_column_bytes(stmt, column)) : 0;
    const size_t kept = CutUtf8(text, length, static_cast<size_t>(size) - 1);
    if (kept)
        std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
}

// ---- prepared statement ----

void SQLPreparedStatement::Release()
{
    // Give resets the statement and clears its bindings, so the connection must still exist here.
    m_connection.m_statements.Give(m_lease);
    delete this;
}

SQLResultSet* SQLPreparedStatement::ExecuteQuery()
{
    // A statement without result columns belongs to ExecuteUpdate.
    if (sqlite3_column_count(m_lease.pStmt) == 0)
        return nullptr;
    // A reset keeps the bindings, so the statement can run again with the same values. Rows still
    // being read from an earlier result set of this statement start over.
    sqlite3_reset(m_lease.pStmt);
    return new SQLResultSet(*this);
}

int SQLPreparedStatement::ExecuteUpdate()
{
    sqlite3_reset(m_lease.pStmt);
    int rc = SQLITE_ROW;
    // Rows the statement yields are stepped over and dropped; only the final code counts.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(m_lease.pStmt);
    sqlite3_reset(m_lease.pStmt);
    m_connection.Note(rc);
    return rc == SQLITE_DONE ? 0 : rc;
}

void SQLPreparedStatement::BindInt(int position, int value)
{
    sqlite3_bind_int(m_lease.pStmt, position, value);
}

int SQLPreparedStatement::BindText(int position, const char* text, int length)
{
    if (!text)
        return sqlite3_bind_null(m_lease.pStmt, position);
    // SQLITE_TRANSIENT makes SQLite copy the text before the call returns.
    return sqlite3_bind_text(m_lease.pStmt, position, text, length, SQLITE_TRANSIENT);
}

// ---- plain statement ----

void SQLStatement::Release()
{
    delete this;
}

int SQLStatement::Execute(const char* sql, int /*flags*/)
{
    if (!sql)
        return SQLITE_MISUSE;
    // sqlite3_exec stops at the first statement that fails; outside a transaction the ones before
    // it stay in effect.
    return m_connection.Note(sqlite3_exec(m_connection.m_db, sql, nullptr, nullptr, nullptr));
}

// ---- connection ----

SQLConnection::~SQLConnection()
{
    // Autocommit being on again means SQLite has already ended the transaction itself, and a
    // ROLLBACK would only fail.
    if (m_inTransaction && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // sqlite3_close_v2 puts off the real close while a statement is unfinalised, so the cached
    // ones go first.
    m_statements.Clear();
    sqlite3_close_v2(m_db);
}

void SQLConnection::Release()
{
    delete this;
}

int SQLConnection::Note(int rc)
{
    // Outside a transaction a failed statement stands alone and leaves no mark.
    if (m_inTransaction && IsFailure(rc))
        m_transactionFailed = true;
    return rc;
}

bool SQLConnection::BeginTransaction()
{
    // SQLite does not nest BEGIN.
    if (m_inTransaction)
        return false;
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    m_inTransaction = true;
    m_transactionFailed = false;
    return true;
}

bool SQLConnection::Commit()
{
    if (!m_inTransaction)
        return false;
    // Cleared whatever the outcome: after this call no transaction is open, and BeginTransaction
    // may be called again.
    m_inTransaction = false;
    bool ok = !m_transactionFailed && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // A refused COMMIT leaves the transaction open; it must not take in the connection's next statements.
    if (!ok && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_transactionFailed = false;
    return ok;
}

bool SQLConnection::Rollback()
{
    if (!m_inTransaction)
        return false;
    m_inTransaction = false;
    m_transactionFailed = false;
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return true;
}

SQLStatement* SQLConnection::CreateStatement()
{
    return new SQLStatement(*this);
}

SQLPreparedStatement* SQLConnection::Prepare(const char* sql)
{
    if (!sql)
        return nullptr;
    CStatementCache::tagLease lease;
    // Through Note, a text that does not prepare also dooms an open transaction.
    if (Note(m_statements.Take(m_db, sql, lease)) != SQLITE_OK)
        return nullptr;
    return new SQLPreparedStatement(*this, lease);
}

std::string SQLConnection::LastError() const
{
    return sqlite3_errmsg(m_db);
}

SQLConnection* SQLConnectionFactory::GetConnection(const char* driver, const char* database, const char*,
                                                   const char*)
{
    // SQLite would open an empty name as a temporary database, so it is refused here.
    if (!driver || std::strcmp(driver, "sqlite3") != 0 || !database || !*database)
        return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, and it must be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return new SQLConnection(db);
}

} // namespace misc
