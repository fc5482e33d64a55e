// The hive file: opening it safely, its schema, transactions and the mapping of SQLite results.
#include "platform/registry/RegDb.h"

#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/TextCodec.h"
#include "platform/registry/RegHives.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Long enough for a writer that another process stalls for a while, short enough that a stuck
// holder shows up as an error rather than a hang.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kSchemaVersion = 1;

const char* const kSchema = R"sql(
CREATE TABLE T_Key(
    id     INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER,
    name   TEXT NOT NULL,
    fold   TEXT NOT NULL,
    UNIQUE(parent, fold));
CREATE TABLE T_Value(
    id    INTEGER PRIMARY KEY AUTOINCREMENT,
    key   INTEGER NOT NULL,
    name  TEXT NOT NULL,
    fold  TEXT NOT NULL,
    type  INTEGER NOT NULL,
    data  BLOB NOT NULL,
    UNIQUE(key, fold));
CREATE INDEX I_Value_Order ON T_Value(key, id);
INSERT INTO T_Key(id, parent, name, fold) VALUES(1, NULL, '', '');
PRAGMA user_version = 1;
)sql";

// Creates the file with mode 0600 before SQLite sees it (SQLite would make it 0644), and narrows a
// file of ours that has a wider mode. The WAL and shared-memory files take the mode of this file.
void PrepareFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return; // SQLite reports what is wrong, or opens the file read-only
    struct stat st
    {
    };
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
        fchmod(fd, 0600);
    close(fd);
}

// A short lock name whatever the length of the path.
std::string InitLockName(const std::string& path)
{
    uint64_t h = 14695981039346656037ull;
    for (const char c : path) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof(name), "registry-init-%016llx", static_cast<unsigned long long>(h));
    return name;
}

locale_t Utf8Locale()
{
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

// Idle connections by file (RegDb.h). A few per file cover keys that are closed together.
constexpr size_t kMaxIdle = 8;

struct FileStamp
{
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime = {};

    bool operator==(const FileStamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

bool StampOf(const std::string& path, FileStamp& stamp)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0)
        return false;
    stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return true;
}

struct IdleConnection
{
    sqlite3* db;
    std::string path;
    FileStamp stamp;
};

// Closing the last connection checkpoints and then deletes the WAL by its name. When the file at path
// is no longer the one this connection opened, that name may belong to another hive's live WAL: such a
// connection closes without the checkpoint, which also leaves the WAL files alone.
void CloseIdle(const IdleConnection& idle)
{
    FileStamp now;
    if (!StampOf(idle.path, now) || !(now == idle.stamp))
        sqlite3_db_config(idle.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(idle.db);
}

class IdlePool
{
public:
    static IdlePool& Get()
    {
        // Never destroyed: RegDb objects of other static objects may close after it would be.
        static IdlePool* pool = [] {
            auto* made = new IdlePool;
            pthread_atfork([] { Get().BeforeFork(); }, [] { Get().AfterFork(); }, [] { Get().AfterFork(); });
            std::atexit([] { Get().CloseAll(); });
            return made;
        }();
        return *pool;
    }

    // An idle connection to path while the file is unchanged; stale ones for path are closed.
    sqlite3* Take(const std::string& path, FileStamp& stamp)
    {
        std::vector<IdleConnection> stale;
        sqlite3* found = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            FileStamp now;
            const bool exists = StampOf(path, now);
            for (auto it = m_idle.begin(); it != m_idle.end();) {
                if (it->path != path) {
                    ++it;
                } else if (!found && exists && it->stamp == now) {
                    found = it->db;
                    stamp = it->stamp;
                    it = m_idle.erase(it);
                } else if (!(exists && it->stamp == now)) {
                    stale.push_back(std::move(*it));
                    it = m_idle.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const IdleConnection& idle : stale)
            CloseIdle(idle);
        return found;
    }

    // Keeps db (opened on the file opened names) for the next Open of path, or closes it.
    void Give(sqlite3* db, const std::string& path, const FileStamp& opened)
    {
        if (!db)
            return;
        IdleConnection idle{db, path, opened};
        FileStamp now;
        if (sqlite3_get_autocommit(db) && StampOf(path, now) && now.dev == opened.dev && now.ino == opened.ino) {
            idle.stamp = now;
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_closed && m_idle.size() < kMaxIdle) {
                m_idle.push_back(idle);
                return;
            }
        }
        CloseIdle(idle);
    }

private:
    void BeforeFork()
    {
        m_lock.lock();
        for (const IdleConnection& idle : m_idle)
            CloseIdle(idle);
        m_idle.clear();
    }
    void AfterFork() { m_lock.unlock(); }
    void CloseAll()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
        for (const IdleConnection& idle : m_idle)
            CloseIdle(idle);
        m_idle.clear();
    }

    std::mutex m_lock;
    std::vector<IdleConnection> m_idle;
    bool m_closed = false;
};

} // namespace

RegStmt::RegStmt(sqlite3* db, const char* sql)
{
    m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
}

RegStmt::~RegStmt()
{
    sqlite3_finalize(m_stmt);
}

RegStmt& RegStmt::BindInt(int64_t value)
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_int64(m_stmt, m_next++, value);
    return *this;
}

RegStmt& RegStmt::BindText(std::string_view text)
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_text64(m_stmt, m_next++, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

RegStmt& RegStmt::BindBlob(const void* data, size_t size)
{
    if (m_rc != SQLITE_OK)
        return *this;
    // An empty value is an empty blob, not NULL.
    m_rc = size == 0 ? sqlite3_bind_zeroblob(m_stmt, m_next++, 0)
                     : sqlite3_bind_blob64(m_stmt, m_next++, data, size, SQLITE_TRANSIENT);
    return *this;
}

int RegStmt::Step()
{
    return m_rc == SQLITE_OK ? sqlite3_step(m_stmt) : m_rc;
}

int64_t RegStmt::Int(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string RegStmt::Text(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
}

std::vector<uint8_t> RegStmt::Blob(int column) const
{
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

RegDb::~RegDb()
{
    FileStamp opened;
    opened.dev = static_cast<dev_t>(m_dev);
    opened.ino = static_cast<ino_t>(m_ino);
    IdlePool::Get().Give(m_db, m_path, opened);
}

long RegDb::Open(RegHive hive, std::unique_ptr<RegDb>& out)
{
    out.reset();
    if (hive == RegHive::ClassesRoot)
        return kErrorInvalidParameter; // a view over the two hives, never a file (RegKey)
    const std::string folder = RegHives::Folder(hive);
    // A folder made here is private; one that exists (a machine hive an administrator set up) is
    // used as it is.
    if (!Folders::MakeDirs(folder, 0700))
        return kErrorCantOpen;
    const std::string path = RegHives::FilePath(hive);
    FileStamp stamp;
    if (sqlite3* idle = IdlePool::Get().Take(path, stamp)) {
        out.reset(new RegDb(idle, hive, path));
        out->m_dev = stamp.dev;
        out->m_ino = stamp.ino;
        return kErrorSuccess;
    }
    PrepareFile(path);

    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return access(path.c_str(), F_OK) == 0 && access(path.c_str(), R_OK) != 0 ? kErrorAccessDenied
                                                                                  : ErrorFrom(rc);
    }
    std::unique_ptr<RegDb> hiveDb(new RegDb(db, hive, path));
    // The file this connection opened, told apart from one that takes its name later.
    if (StampOf(path, stamp)) {
        hiveDb->m_dev = stamp.dev;
        hiveDb->m_ino = stamp.ino;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (const long err = hiveDb->InitSchema(path)) {
        // A file that failed its check is never kept idle: the next Open checks it again.
        sqlite3_close_v2(hiveDb->m_db);
        hiveDb->m_db = nullptr;
        return err;
    }
    out = std::move(hiveDb);
    return kErrorSuccess;
}

long RegDb::InitSchema(const std::string& path)
{
    int64_t version = 0, objects = 0;
    {
        // Statements end before the next step: an open one would hold a read transaction.
        RegStmt s(m_db, "SELECT (SELECT user_version FROM pragma_user_version), "
                        "(SELECT count(*) FROM sqlite_master)");
        const int rc = s.Step();
        if (rc != SQLITE_ROW)
            return ErrorFrom(rc); // not a database file: kErrorBadDb
        version = s.Int(0);
        objects = s.Int(1);
    }
    if (version == kSchemaVersion)
        return Exec("PRAGMA synchronous = NORMAL");
    if (version != 0 || objects != 0)
        return kErrorBadDb; // a layout this build does not know, or some other database: left untouched

    // A new file. Processes that meet here one after the other: switching to WAL beside another
    // process's first transaction fails at once instead of waiting.
    ScopedNamedLock init(InitLockName(path));
    if (!init.Owned())
        return kErrorBusy;
    // WAL is a property of the file; it must be set outside a transaction.
    {
        RegStmt wal(m_db, "PRAGMA journal_mode = WAL");
        const int rc = wal.Step();
        if (rc != SQLITE_ROW)
            return ErrorFrom(rc);
    }
    const long err = Write([this]() -> long {
        int64_t now = 0, objects = 0;
        {
            RegStmt again(m_db, "SELECT (SELECT user_version FROM pragma_user_version), "
                                "(SELECT count(*) FROM sqlite_master)");
            const int rc = again.Step();
            if (rc != SQLITE_ROW)
                return ErrorFrom(rc);
            now = again.Int(0);
            objects = again.Int(1);
        }
        if (now == kSchemaVersion)
            return kErrorSuccess; // another process made it meanwhile
        if (objects != 0)
            return kErrorBadDb; // some other database: left untouched
        return Exec(kSchema);
    });
    return err ? err : Exec("PRAGMA synchronous = NORMAL");
}

long RegDb::Exec(const char* sql)
{
    return ErrorFrom(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
}

long RegDb::Transaction(const char* begin, const std::function<long()>& fn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (const long err = Exec(begin))
        return err;
    long result = fn();
    if (result == kErrorSuccess)
        result = Exec("COMMIT");
    if (result != kErrorSuccess && !sqlite3_get_autocommit(m_db))
        Exec("ROLLBACK");
    return result;
}

long RegDb::Read(const std::function<long()>& fn)
{
    return Transaction("BEGIN", fn);
}

long RegDb::Write(const std::function<long()>& fn)
{
    return Transaction("BEGIN IMMEDIATE", fn);
}

int RegDb::Changes() const
{
    return sqlite3_changes(m_db);
}

int64_t RegDb::LastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

long RegDb::ErrorFrom(int sqliteRc)
{
    switch (sqliteRc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return kErrorSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kErrorBusy;
    case SQLITE_NOMEM:
        return kErrorOutOfMemory;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return kErrorAccessDenied;
    case SQLITE_CANTOPEN:
        return kErrorCantOpen;
    case SQLITE_IOERR:
        return sqliteRc == SQLITE_IOERR_READ || sqliteRc == SQLITE_IOERR_SHORT_READ ? kErrorCantRead
                                                                                    : kErrorCantWrite;
    case SQLITE_FULL:
        return kErrorCantWrite;
    default:
        // SQLITE_CORRUPT, SQLITE_NOTADB, and SQLITE_ERROR from a file that lacks our tables.
        return kErrorBadDb;
    }
}

std::string RegDb::Fold(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    const locale_t loc = Utf8Locale();
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t len = TextCodec::DecodeUtf8(name, i, cp);
        if (len == 0) {
            out += static_cast<char>(c); // not UTF-8: compared as it is
            ++i;
            continue;
        }
        if (loc)
            cp = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
        TextCodec::AppendUtf8(out, cp);
        i += len;
    }
    return out;
}

std::vector<std::string_view> RegDb::SplitPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace plat
