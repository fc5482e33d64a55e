// Prepared statements of one connection, kept by text.
#include "platform/misc/StatementCache.h"

#include <sqlite3.h>

#include <utility>

namespace {

// Far above the number of statement texts the tables have; only bounds the memory should texts ever be
// made at run time.
constexpr size_t kMaxStatements = 512;

} // namespace

int CStatementCache::Take(sqlite3* db, std::string_view sql, tagLease& lease)
{
    lease = {};
    auto slot = m_slots.find(sql);
    if (slot == m_slots.end() && m_slots.size() < kMaxStatements)
        slot = m_slots.emplace(std::string(sql), nullptr).first;
    if (slot != m_slots.end()) {
        lease.pSlot = &slot->second;
        if (*lease.pSlot) {
            lease.pStmt = std::exchange(*lease.pSlot, nullptr);
            return SQLITE_OK;
        }
    }
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &lease.pStmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(lease.pStmt);
        lease = {};
    }
    return rc;
}

void CStatementCache::Give(tagLease& lease)
{
    if (!lease.pStmt)
        return;
    sqlite3_reset(lease.pStmt);
    sqlite3_clear_bindings(lease.pStmt);
    if (lease.pSlot && !*lease.pSlot)
        *lease.pSlot = lease.pStmt;
    else
        sqlite3_finalize(lease.pStmt);
    lease = {};
}

void CStatementCache::Clear()
{
    for (auto& [text, stmt] : m_slots) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
}
