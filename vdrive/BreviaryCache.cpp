// The thumbnail cache (BreviaryCache.h).
#include "BreviaryCache.h"

#include "VDCacheDefs.h"

#include "Logger/FuncTrace.h"
#include "platform/misc/SQLConnection.h"
#include "platform/misc/TextLog.h"

#include <vector>

namespace {

// The id column has no unique constraint, so the table itself would accept the same id twice;
// UpdateBreviaryInfo avoids that by emptying it before it inserts. The insert and select below
// name no columns and depend on this order, id first, then time.
constexpr const char* kCreateBreviaries =
    "create table if not exists breviarys(breviaryID char(32),updatetime char(14))";
constexpr const char* kDeleteBreviaries = "delete from breviarys";
constexpr const char* kInsertBreviary = "insert into breviarys values(?,?)";
constexpr const char* kSelectBreviaries = "select * from breviarys";
constexpr int kBreviaryReadBuffer = 2048;

// Opens a connection for one operation. The caller must release it on each of its paths; null,
// already logged here, means there is nothing to release.
misc::SQLConnection* OpenBreviaryDb(const std::string& path)
{
    misc::SQLConnection* connection =
        misc::SQLConnectionFactory::GetConnection("sqlite3", path.c_str(), nullptr, nullptr);
    if (!connection)
        TANSY_LOG(misc::LOG_ERROR, "cache.db did not open: %s", path.c_str());
    return connection;
}

} // namespace

int InsertBreviaryInfo(misc::SQLConnection& connection, const std::string& breviaryId, const std::string& updateTime)
{
    XLOG_FUNC_TRACE("InsertBreviaryInfo");
    misc::SQLPreparedStatement* statement = connection.Prepare(kInsertBreviary);
    if (!statement)
        return -1;
    // Parameters are counted from 1 here, while the result columns in GetAllBreviaryInfo are
    // counted from 0.
    statement->BindText(1, breviaryId.c_str(), -1);
    statement->BindText(2, updateTime.c_str(), -1);
    const int result = statement->ExecuteUpdate();
    statement->Release();
    return result;
}

int DeleteAllBreviaryInfo(misc::SQLConnection& connection)
{
    XLOG_FUNC_TRACE("DeleteAllBreviaryInfo");
    misc::SQLPreparedStatement* statement = connection.Prepare(kDeleteBreviaries);
    if (!statement)
        return -1;
    const int result = statement->ExecuteUpdate();
    statement->Release();
    return result;
}

void GetAllBreviaryInfo(misc::SQLConnection& connection, CBreviaryCache::BreviaryMap& breviaries)
{
    XLOG_FUNC_TRACE("GetAllBreviaryInfo");
    misc::SQLPreparedStatement* statement = connection.Prepare(kSelectBreviaries);
    if (!statement)
        return;
    misc::SQLResultSet* rows = statement->ExecuteQuery();
    if (rows) {
        std::vector<char> id(kBreviaryReadBuffer);
        std::vector<char> time(kBreviaryReadBuffer);
        // Both buffers are reused for each row; emplace builds strings of its own from them, so
        // the next row cannot change an entry already in the map.
        while (rows->Next()) {
            rows->GetString(0, id.data(), kBreviaryReadBuffer);
            rows->GetString(1, time.data(), kBreviaryReadBuffer);
            // With "a" -> "2" in the map, a row "a", "1" is dropped: what the view already holds
            // wins over the table.
            breviaries.emplace(id.data(), time.data()); // an entry of the map keeps its time
        }
        // The rows come from the statement, so they are closed before it is released.
        rows->Close();
    }
    statement->Release();
}

CBreviaryCache* CBreviaryCache::GetInstance()
{
    // Created on first use and never deleted, so the pointer stays valid for code that still runs
    // while the process exits.
    static CBreviaryCache* const instance = new CBreviaryCache();
    return instance;
}

int CBreviaryCache::Initialize(bool useDatabase, const std::string& databasePath, BreviaryMap& breviaries)
{
    XLOG_FUNC_TRACE("CBreviaryCache::Initialize");
    m_databasePath = databasePath;
    m_useDatabase = useDatabase;
    // Reset first, so that a failed second call does not leave the readiness of an earlier one
    // standing.
    m_ready = false;
    // Running without a database is a valid mode: the cache counts as ready, the map is left
    // alone, and UpdateBreviaryInfo later answers -1.
    if (!useDatabase) {
        m_ready = true;
        return 0;
    }
    misc::SQLConnection* connection = OpenBreviaryDb(databasePath);
    if (!connection)
        return VDCACHE_E_DATABASE;
    misc::SQLStatement* statement = connection->CreateStatement();
    if (!statement) {
        connection->Release();
        return VDCACHE_E_DATABASE;
    }
    // The statement and the connection are released before the result is looked at, so failure and
    // success share one clean-up. GetBreviaryInfo then opens a connection of its own from the
    // stored path, which is why the path and the switch are set at the top.
    const int created = statement->Execute(kCreateBreviaries, 0);
    statement->Release();
    connection->Release();
    if (created != 0)
        return VDCACHE_E_DATABASE;
    GetBreviaryInfo(breviaries);
    m_ready = true;
    return 0;
}

void CBreviaryCache::GetBreviaryInfo(BreviaryMap& breviaries)
{
    XLOG_FUNC_TRACE("CBreviaryCache::GetBreviaryInfo");
    if (!m_useDatabase)
        return;
    misc::SQLConnection* connection = OpenBreviaryDb(m_databasePath);
    if (!connection)
        return;
    GetAllBreviaryInfo(*connection, breviaries);
    connection->Release();
}

int CBreviaryCache::UpdateBreviaryInfo(const BreviaryMap& breviaries)
{
    XLOG_FUNC_TRACE("CBreviaryCache::UpdateBreviaryInfo");
    if (!m_useDatabase)
        return -1;
    misc::SQLConnection* connection = OpenBreviaryDb(m_databasePath);
    if (!connection)
        return -1;
    // The delete belongs to the transaction: a save that fails half-way keeps the rows it replaced.
    if (!connection->BeginTransaction()) {
        connection->Release();
        return -1;
    }
    DeleteAllBreviaryInfo(*connection);
    // The whole map is written each time, not the changes: an id the view has dropped disappears
    // from the table, and an empty map leaves it empty.
    for (const auto& [id, time] : breviaries)
        InsertBreviaryInfo(*connection, id, time);
    const bool committed = connection->Commit();
    // LastError is read while the connection still exists; the release follows.
    if (!committed)
        TANSY_LOG(misc::LOG_ERROR, "cache.db: the thumbnails were not saved: %s", connection->LastError().c_str());
    connection->Release();
    return committed ? 0 : -1;
}
