// The connection holder of the engine's databases: open, close, plain execution and transactions.
#include "Public/inc/Database/SqliteTool.h"

#include <sqlite3.h>

namespace {

// A second connection to the same file (a reader beside the engine's writer, or another process)
// waits this long for a lock instead of failing at once with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

} // namespace

CSqliteTool::~CSqliteTool()
{
    CloseDatabase();
}

bool CSqliteTool::OpenDatabase(const std::string& utf8Path)
{
    return Open(utf8Path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool CSqliteTool::OpenDatabaseReadOnly(const std::string& utf8Path)
{
    return Open(utf8Path, SQLITE_OPEN_READONLY);
}

bool CSqliteTool::Open(const std::string& utf8Path, int flags)
{
    std::lock_guard guard(m_lock);
    if (m_pDB && !CloseDatabase())
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(utf8Path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        m_strLastError = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    m_pDB = db;
    std::lock_guard fileGuard(m_fileLock);
    m_strFileName = utf8Path;
    return true;
}

bool CSqliteTool::CloseDatabase()
{
    std::lock_guard guard(m_lock);
    if (!m_pDB)
        return true;
    m_statements.Clear();
    if (sqlite3_close(m_pDB) != SQLITE_OK)
        return false;
    m_pDB = nullptr;
    std::lock_guard fileGuard(m_fileLock);
    m_strFileName.clear();
    return true;
}

bool CSqliteTool::IsOpen() const
{
    std::lock_guard guard(m_lock);
    return m_pDB != nullptr;
}

std::string CSqliteTool::GetFileName() const
{
    std::lock_guard guard(m_fileLock);
    return m_strFileName;
}

int CSqliteTool::CheckpointWal()
{
    std::lock_guard guard(m_lock);
    return m_pDB ? sqlite3_wal_checkpoint(m_pDB, nullptr) : SQLITE_MISUSE;
}

bool CSqliteTool::ExecuteSql(const std::string& sql)
{
    std::lock_guard guard(m_lock);
    char* message = nullptr;
    // A closed object fails like a statement on a closed connection does, without calling SQLite.
    const int rc = m_pDB ? sqlite3_exec(m_pDB, sql.c_str(), nullptr, nullptr, &message) : SQLITE_MISUSE;
    if (rc == SQLITE_OK)
        return true;
    NoteFailure(rc);
    if (message) {
        m_strLastError = message;
        sqlite3_free(message);
    } else if (!m_pDB) {
        m_strLastError = "database not open";
    }
    return false;
}

bool CSqliteTool::Begin()
{
    m_lock.lock();
    if (m_nTxDepth > 0) {
        // Holding the lock means no other thread is inside a transaction: this one is ours.
        ++m_nTxDepth;
        return true;
    }
    // IMMEDIATE takes the write lock now, under the busy timeout. A deferred BEGIN would read first and
    // then, when another process had written meanwhile, have its first write refused at once with
    // SQLITE_BUSY (no waiting can help a stale snapshot), and the batch would commit without it.
    if (!ExecuteSql("BEGIN IMMEDIATE")) {
        m_lock.unlock();
        return false;
    }
    m_nTxDepth = 1;
    m_bTxFailed = false;
    return true;
}

bool CSqliteTool::Commit()
{
    std::lock_guard guard(m_lock);
    if (m_nTxDepth == 0)
        return false;
    bool ok = !m_bTxFailed;
    if (--m_nTxDepth == 0) {
        ok = !m_bTxFailed && ExecuteSql("COMMIT");
        // A refused COMMIT leaves the transaction open; it must not linger and take in later statements.
        if (!ok && m_pDB && !sqlite3_get_autocommit(m_pDB))
            ExecuteSql("ROLLBACK");
        m_bTxFailed = false;
    }
    m_lock.unlock(); // the hold taken by the matching Begin
    return ok;
}

bool CSqliteTool::Rollback()
{
    std::lock_guard guard(m_lock);
    if (m_nTxDepth == 0)
        return false;
    if (--m_nTxDepth == 0) {
        if (m_pDB && !sqlite3_get_autocommit(m_pDB))
            ExecuteSql("ROLLBACK");
        m_bTxFailed = false;
    } else {
        m_bTxFailed = true;
    }
    m_lock.unlock(); // the hold taken by the matching Begin
    return true;
}

void CSqliteTool::NoteFailure(int rc)
{
    // A constraint failure undoes only its own statement and changed nothing; the writers that insert
    // and, when the key exists, update rely on that. Any other failure lost a change the batch meant.
    if (m_nTxDepth > 0 && (rc & 0xFF) != SQLITE_CONSTRAINT)
        m_bTxFailed = true;
}

std::string CSqliteTool::GetLastError() const
{
    std::lock_guard guard(m_lock);
    return m_strLastError;
}

std::string CSqliteTool::ColumnText(sqlite3_stmt* stmt, int column)
{
    const auto* text = sqlite3_column_text(stmt, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}
