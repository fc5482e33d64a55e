// CStatementCache: the prepared statements of one connection, kept for reuse by statement text.
//
// Preparing a statement costs more than running it: a lookup or insert of the sync tables spent most
// of its time in the prepare. The statement texts are the program's constants, so each is prepared
// once per connection and handed out again by CSqlStatement. A statement is handed back reset, so no
// read snapshot or lock outlives its run, and with its bindings cleared. Used under the connection's
// lock only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class CStatementCache
{
public:
    // One statement out of the cache; `slot` is where it goes back (null when the cache is full).
    struct tagLease
    {
        sqlite3_stmt* pStmt = nullptr;
        sqlite3_stmt** pSlot = nullptr;
    };

    CStatementCache() = default;
    CStatementCache(const CStatementCache&) = delete;
    CStatementCache& operator=(const CStatementCache&) = delete;

    // The statement of `sql` on db: the cached one when it is free, else a new prepare (a statement
    // whose text is already in use, by a caller further up the same thread, gets one of its own).
    // SQLite's result code; the lease is empty unless it is SQLITE_OK.
    int Take(sqlite3* db, std::string_view sql, tagLease& lease);
    // Hands the statement back for the next Take of its text, or finalises it when its slot is taken.
    void Give(tagLease& lease);
    // Finalises every statement not in use: the connection can then close.
    void Clear();

private:
    struct tagTextHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept
        {
            return std::hash<std::string_view>{}(text);
        }
    };
    // A slot holds null while its statement is out. Slots are never erased, so a lease's slot pointer
    // stays valid whatever the map does meanwhile (rehashing moves no element).
    std::unordered_map<std::string, sqlite3_stmt*, tagTextHash, std::equal_to<>> m_slots;
};
