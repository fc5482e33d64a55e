// One open hive file behind a RegKey: the SQLite connection, its schema, and the statement and
// transaction helpers the key operations use. Internal to the registry store; callers use RegKey.
//
// Layout: T_Key is the tree (the hive's root is the row with id kRootId), T_Value the values of each
// key. Names are stored as given and as a case-folded copy that lookups and uniqueness use, so names
// compare case-insensitively and keep their case; a key and a value live in different tables, so a
// value and a subkey may share one name. Ids are never reused (AUTOINCREMENT): a handle to a deleted
// key cannot come to point at a newer key.
//
// Several processes share a hive: the file is in WAL mode with a busy time-out, and every operation
// is one short transaction, so a committed change is visible to every process at once. A connection
// must not be carried over fork(); RegKey handles are short-lived and open their own.
//
// Opening a connection and closing the last one are the costly steps (closing checkpoints the WAL and
// syncs the file), and registration opens a key per class and subkey: a closed RegDb's connection
// waits idle for the next Open of the same file. An idle connection is used again only while the file
// is the one it opened, unchanged since (same inode, size and modification time); idle connections
// are closed before fork() and at exit, so none crosses a fork and the files end as before.
#pragma once

#include "platform/registry/RegTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace plat {

// A prepared statement whose parameters are bound in order (BindInt, BindText, ... fill ?1, ?2, ...).
class RegStmt
{
public:
    RegStmt(sqlite3* db, const char* sql);
    ~RegStmt();
    RegStmt(const RegStmt&) = delete;
    RegStmt& operator=(const RegStmt&) = delete;

    RegStmt& BindInt(int64_t value);
    RegStmt& BindText(std::string_view text);
    RegStmt& BindBlob(const void* data, size_t size);
    // SQLITE_ROW, SQLITE_DONE or the error of preparing, binding or stepping.
    int Step();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<uint8_t> Blob(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc;
    int m_next = 1;
};

class RegDb
{
public:
    static constexpr int64_t kRootId = 1;

    ~RegDb();
    RegDb(const RegDb&) = delete;
    RegDb& operator=(const RegDb&) = delete;

    // Opens the hive's file, creating it (mode 0600, folder 0700) and its schema when missing.
    static long Open(RegHive hive, std::unique_ptr<RegDb>& out);

    RegHive Hive() const { return m_hive; }
    sqlite3* Handle() const { return m_db; }

    // Runs fn as one transaction (Write takes the write lock up front); fn's result decides commit
    // or rollback. Calls on one RegDb from several threads are serialised.
    long Read(const std::function<long()>& fn);
    long Write(const std::function<long()>& fn);

    int Changes() const;
    int64_t LastInsertId() const;

    // A SQLite result as a registry result code (SQLITE_ROW and SQLITE_DONE are success).
    static long ErrorFrom(int sqliteRc);
    // The form of a name that lookups compare: upper case, as the system's registry compares.
    static std::string Fold(std::string_view name);
    // Path components between '\' separators; empty components (leading, doubled or trailing '\')
    // are skipped.
    static std::vector<std::string_view> SplitPath(std::string_view path);

private:
    RegDb(sqlite3* db, RegHive hive, std::string path) : m_db(db), m_hive(hive), m_path(std::move(path)) {}
    long InitSchema(const std::string& path);
    long Exec(const char* sql);
    long Transaction(const char* begin, const std::function<long()>& fn);

    sqlite3* m_db;
    RegHive m_hive;
    std::string m_path;
    // The device and inode of the file opened: a closed connection waits idle only while path names it.
    uint64_t m_dev = 0;
    uint64_t m_ino = 0;
    std::mutex m_lock;
};

} // namespace plat
