// The local cloud's SQLite connection: one connection shared by every request thread, serialised by a
// recursive lock, with WAL, foreign keys and a busy time-out. Statements are always prepared and bound.
//
// Schema parts: each component of the local cloud (the core store, and later the share, message or
// calendar stores) keeps its own ordered list of migration steps under its own name in T_SCHEMA, so
// components added by later work never collide on one version number.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace localcloud {

class CStatement;

struct CSchemaPart
{
    std::string name;
    // Step i moves the part from version i to i + 1; steps already applied are never run again.
    std::vector<std::string> steps;
};

class CDatabase
{
public:
    CDatabase() = default;
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Opens (creating) the file and applies the pragmas; 0 or SQLite's code.
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Brings one schema part up to its last step, each step in its own transaction; 0 or SQLite's code.
    // The first part that cannot be applied is remembered (SchemaFailure): the server does not start
    // without its tables, so callers need not check the result themselves.
    int ApplySchema(const CSchemaPart& part);
    // "schema part "<name>" step <n>: <SQLite's message>" of that part; empty while every part applied.
    std::string SchemaFailure();
    // The version a part has reached (0 when never applied).
    int SchemaVersion(const std::string& name);

    // Runs SQL without parameters (DDL, pragmas); 0 or SQLite's code.
    int Exec(const std::string& sql);
    CStatement Prepare(const std::string& sql);
    int64_t LastInsertId();
    int Changes();
    std::string LastError();

    // Every multi-statement operation holds this for its whole duration.
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(m_mutex); }

private:
    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
    std::string m_schemaFailure;
};

// A savepoint, so transactions nest (an account's creation runs inside the seed's, for instance):
// rolled back on destruction unless Commit() succeeded. Holds the connection's lock throughout.
class CTransaction
{
public:
    explicit CTransaction(CDatabase& db);
    ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    bool Began() const { return m_began; }
    int Commit();

private:
    CDatabase& m_db;
    std::unique_lock<std::recursive_mutex> m_lock;
    std::string m_name;
    bool m_began = false;
    bool m_done = false;
};

} // namespace localcloud
