// The local cloud's SQLite connection and its schema parts.
#include "localcloud/store/Database.h"

#include "localcloud/store/Statement.h"

#include <sqlite3.h>

#include <atomic>

namespace localcloud {

namespace {

// Request threads queue on the lock; the time-out only matters when another process holds the file.
constexpr int kBusyTimeoutMs = 10000;

} // namespace

CDatabase::~CDatabase()
{
    Close();
}

// Any connection already open is closed first, so Open can be called again with another path.
// Every failing step closes the connection, which leaves IsOpen() false rather than a
// half-configured database.
int CDatabase::Open(const std::string& path)
{
    auto lock = Lock();
    Close();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle must still
        // be closed.
        Close();
        return rc;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // SQLite keeps foreign_keys and synchronous per connection, so they have to be set on every
    // open.
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON", "PRAGMA synchronous=NORMAL"}) {
        CStatement st = Prepare(pragma);
        if ((rc = st.Run()) != 0) {
            Close();
            return rc;
        }
    }
    rc = Exec("CREATE TABLE IF NOT EXISTS T_SCHEMA (NAME TEXT PRIMARY KEY, VERSION INTEGER NOT NULL)");
    if (rc != 0)
        Close();
    return rc;
}

void CDatabase::Close()
{
    auto lock = Lock();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

int CDatabase::SchemaVersion(const std::string& name)
{
    auto lock = Lock();
    CStatement st = Prepare("SELECT VERSION FROM T_SCHEMA WHERE NAME = ?1");
    st.Bind(1, name);
    return st.Step() ? static_cast<int>(st.Int(0)) : 0;
}

int CDatabase::ApplySchema(const CSchemaPart& part)
{
    auto lock = Lock();
    // The stored version is also the index of the next step: a part with three steps at version 1
    // runs steps[1] and steps[2] and ends at version 3. Steps may therefore only be appended;
    // inserting or reordering them would skip or repeat work in existing databases.
    for (int version = SchemaVersion(part.name); version < static_cast<int>(part.steps.size()); ++version) {
        CTransaction tx(*this);
        int rc = tx.Began() ? Exec(part.steps[static_cast<size_t>(version)]) : SQLITE_BUSY;
        if (rc == 0) {
            // The new version is written in the same savepoint as the step, so a step and its
            // number are kept or rolled back together.
            CStatement st = Prepare("INSERT INTO T_SCHEMA (NAME, VERSION) VALUES (?1, ?2) "
                                    "ON CONFLICT(NAME) DO UPDATE SET VERSION = excluded.VERSION");
            st.Bind(1, part.name).Bind(2, version + 1);
            if ((rc = st.Run()) == 0)
                rc = tx.Commit();
        }
        if (rc != 0) {
            // Read SQLite's message now: the rollback that follows replaces it.
            if (m_schemaFailure.empty())
                m_schemaFailure = "schema part \"" + part.name + "\" step " + std::to_string(version + 1) +
                                  ": " + LastError();
            return rc;
        }
    }
    return 0;
}

std::string CDatabase::SchemaFailure()
{
    auto lock = Lock();
    return m_schemaFailure;
}

int CDatabase::Exec(const std::string& sql)
{
    auto lock = Lock();
    if (!m_db)
        return SQLITE_MISUSE;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? 0 : rc;
}

CStatement CDatabase::Prepare(const std::string& sql)
{
    auto lock = Lock();
    sqlite3_stmt* stmt = nullptr;
    if (!m_db ||
        sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        return CStatement();
    return CStatement(stmt);
}

int64_t CDatabase::LastInsertId()
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int CDatabase::Changes()
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

std::string CDatabase::LastError()
{
    return m_db ? sqlite3_errmsg(m_db) : "database not open";
}

// The lock is taken before the savepoint starts and is released after the destructor's body, so
// the rollback also runs under it.
CTransaction::CTransaction(CDatabase& db) : m_db(db), m_lock(db.Lock())
{
    static std::atomic<unsigned long> counter{0};
    m_name = "sp" + std::to_string(++counter);
    m_began = m_db.Exec("SAVEPOINT " + m_name) == 0;
}

CTransaction::~CTransaction()
{
    if (m_began && !m_done) {
        m_db.Exec("ROLLBACK TO " + m_name);
        // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE removes it.
        m_db.Exec("RELEASE " + m_name);
    }
}

int CTransaction::Commit()
{
    if (!m_began || m_done)
        return SQLITE_MISUSE;
    // Releasing a nested savepoint only merges it into the outer one, whose rollback still undoes
    // it. If the release fails, m_done stays false and the destructor rolls back.
    const int rc = m_db.Exec("RELEASE " + m_name);
    if (rc == 0)
        m_done = true;
    return rc;
}

} // namespace localcloud
