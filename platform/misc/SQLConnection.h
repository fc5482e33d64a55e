// The SQL connection component of the maker's utility library, as the drive's caches reach cache.db:
// SQLConnectionFactory::GetConnection opens a connection, and everything else goes through the objects
// it hands out (plain statements, prepared statements, result sets), each released exactly once by its
// caller. A thin layer over SQLite.
//
// Several connections may write one file at once (each listing the drive stores opens its own), so a
// connection waits up to its busy time-out for another writer instead of failing, and a transaction
// begins IMMEDIATE: it takes the write lock at once, so that no statement inside it can be refused
// later for a snapshot another writer made stale. A statement that fails inside a transaction makes
// Commit roll the whole batch back and report it: a stored listing is whole or not there.
//
// Prepared statements are kept per connection by text (CStatementCache) and handed out again after
// Release; texts are bound as copies, so the caller's buffer may change right after the bind. A
// connection and the objects it handed out are used by one thread at a time.
#pragma once

#include "platform/misc/StatementCache.h"

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace misc {

class SQLConnection;
class SQLPreparedStatement;

class SQLResultSet
{
public:
    // Closes the result set and frees it; its statement is ready to run again.
    void Close();
    // True while a row is there; called before the first row. A failed step ends the rows.
    bool Next();
    // The column (from 0) of the current row as a 32-bit integer; 0 for NULL.
    int GetInt(int column) const;
    // The column as zero-terminated text in buffer (size bytes with the terminator); NULL gives "". A
    // longer value is cut at the last whole UTF-8 character that fits.
    void GetString(int column, char* buffer, int size) const;

private:
    friend class SQLPreparedStatement;
    explicit SQLResultSet(SQLPreparedStatement& statement) : m_statement(statement) {}
    ~SQLResultSet() = default;

    SQLPreparedStatement& m_statement;
    bool m_done = false;
};

class SQLPreparedStatement
{
public:
    // Hands the statement back to its connection and frees this object.
    void Release();
    // The rows of the statement, or null when it is no query that can start. Close it before Release.
    SQLResultSet* ExecuteQuery();
    // Runs the statement to its end: 0, or SQLite's result code.
    int ExecuteUpdate();
    void BindInt(int position, int value);
    // length -1: up to the terminating zero. 0, or SQLite's result code.
    int BindText(int position, const char* text, int length);

private:
    friend class SQLConnection;
    friend class SQLResultSet;
    SQLPreparedStatement(SQLConnection& connection, const CStatementCache::tagLease& lease)
        : m_connection(connection), m_lease(lease)
    {
    }
    ~SQLPreparedStatement() = default;

    SQLConnection& m_connection;
    CStatementCache::tagLease m_lease;
};

class SQLStatement
{
public:
    void Release();
    // Runs one or more statements of sql. flags: 0 (none defined). 0 on success, else SQLite's code.
    int Execute(const char* sql, int flags);

private:
    friend class SQLConnection;
    explicit SQLStatement(SQLConnection& connection) : m_connection(connection) {}
    ~SQLStatement() = default;

    SQLConnection& m_connection;
};

class SQLConnection
{
public:
    // Closes the connection and frees it; a transaction still open is rolled back.
    void Release();
    // BEGIN IMMEDIATE (waiting up to the busy time-out for another writer). False when it could not
    // begin, or when a transaction is open already.
    bool BeginTransaction();
    // Commits; when a statement of the transaction failed, or COMMIT itself did, rolls back instead and
    // returns false.
    bool Commit();
    // Undoes the open transaction; false when there is none.
    bool Rollback();
    // A plain statement, or null.
    SQLStatement* CreateStatement();
    // The prepared statement of sql, or null when it does not prepare.
    SQLPreparedStatement* Prepare(const char* sql);
    // SQLite's text of the last failure.
    std::string LastError() const;

private:
    friend class SQLConnectionFactory;
    friend class SQLPreparedStatement;
    friend class SQLResultSet;
    friend class SQLStatement;
    explicit SQLConnection(sqlite3* db) : m_db(db) {}
    ~SQLConnection();
    // A statement's result: a failure inside a transaction dooms the transaction.
    int Note(int rc);

    sqlite3* m_db = nullptr;
    CStatementCache m_statements;
    bool m_inTransaction = false;
    bool m_transactionFailed = false;
};

class SQLConnectionFactory
{
public:
    // driver: "sqlite3" (any other answers null); database: the file's path, made when missing; user
    // and password are not used (null). Null when the file cannot be opened.
    static SQLConnection* GetConnection(const char* driver, const char* database, const char* user,
                                        const char* password);
};

} // namespace misc
