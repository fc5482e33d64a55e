// CSqliteTool: the connection holder that every table class derives from (virtually), so that a
// database object made of several tables holds exactly one SQLite connection.
//
// One connection is shared by the engine's threads and the GUI's calls. A recursive mutex per
// connection keeps them apart: every statement (CSqlStatement, ExecuteSql) holds it while it runs, and a
// transaction holds it from Begin to Commit or Rollback, so no other thread's statement ever lands
// inside another thread's batch. Prefer CTransaction (Transaction.h), which rolls back on every early
// exit, to bare Begin/Commit.
//
// Several processes may write one file (the engine, the GUI, a second instance): a transaction takes
// the write lock when it begins, waiting for another writer as long as the busy timeout allows, and a
// statement that fails inside it fails the whole batch, so no batch commits without some of its rows.
#pragma once

#include "platform/misc/StatementCache.h"

#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class CSqliteTool
{
public:
    CSqliteTool() = default;
    virtual ~CSqliteTool();
    CSqliteTool(const CSqliteTool&) = delete;
    CSqliteTool& operator=(const CSqliteTool&) = delete;

    // Opens the object on a file (UTF-8 name), read-write, creating it when missing. A connection
    // already open is closed first; when it cannot be closed the object stays on it and false comes back.
    bool OpenDatabase(const std::string& utf8Path);
    // Opens the object on an existing file for reading only, never creating it: a second connection
    // beside the engine's writer, which under WAL reads the last committed state without waiting for
    // the writer's open batch. The same closing rule as OpenDatabase.
    bool OpenDatabaseReadOnly(const std::string& utf8Path);
    // Closes the connection; a close SQLite refuses (statements still alive) leaves it open: false.
    bool CloseDatabase();
    bool IsOpen() const;
    // The file name the object was opened on; empty while closed. Never waits for a transaction of
    // another thread, so a reader may ask while the writer's batch runs.
    std::string GetFileName() const;
    // Checkpoints the write-ahead log of every attached database (passive); SQLite's result code.
    int CheckpointWal();

    // Runs every statement of the text; on failure SQLite's message becomes the last error text.
    bool ExecuteSql(const std::string& sql);

    // A transaction of the calling thread. Begin holds the connection until the matching Commit or
    // Rollback, so statements of other threads wait instead of joining it. A Begin inside the thread's
    // own open transaction nests into it: only the outermost Commit commits, and a nested Rollback makes
    // the outer Commit roll back instead. A statement that fails inside the transaction (other than an
    // insert refused for an existing key, which changes nothing) makes every later Commit of it roll
    // back and return false. A Commit that fails rolls back. Commit and Rollback without a transaction
    // of this thread return false and change nothing.
    bool Begin();
    bool Commit();
    bool Rollback();

    // The text of the last statement run by ExecuteSql that failed.
    std::string GetLastError() const;

    // The column's text, or an empty text for NULL.
    static std::string ColumnText(sqlite3_stmt* stmt, int column);

private:
    friend class CSqlStatement;

    bool Open(const std::string& utf8Path, int flags);
    // Called with the lock held for every statement that failed with SQLite's code rc.
    void NoteFailure(int rc);

    mutable std::recursive_mutex m_lock;
    sqlite3* m_pDB = nullptr;
    CStatementCache m_statements; // finalised before the connection closes
    std::string m_strLastError;
    mutable std::mutex m_fileLock; // guards m_strFileName only, apart from the connection's lock
    std::string m_strFileName;
    int m_nTxDepth = 0;       // Begin calls of the owning thread not yet ended
    bool m_bTxFailed = false; // a statement failed or a nested Rollback: the transaction must roll back
};
