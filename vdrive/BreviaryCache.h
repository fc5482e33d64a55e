// CBreviaryCache: the view's thumbnail map (thumbnail id -> update time) kept across restarts in the
// table "breviarys" of the account's cache.db. It holds no map of its own: the view owns the map and
// calls in with its thumbnail-map lock held, which also serialises these calls.
#pragma once

#include <map>
#include <string>

namespace misc {
class SQLConnection;
}

class CBreviaryCache
{
public:
    using BreviaryMap = std::map<std::string, std::string>;

    static CBreviaryCache* GetInstance();

    // Takes the database switch and the path of cache.db, makes the table and merges its rows into
    // the map. 0, or VDCACHE_E_DATABASE (not ready, the map unchanged).
    int Initialize(bool useDatabase, const std::string& databasePath, BreviaryMap& breviaries);
    // Merges every row into the map; an id already in the map keeps its time.
    void GetBreviaryInfo(BreviaryMap& breviaries);
    // Replaces the table's rows by the map's entries in one transaction (a save that fails leaves the
    // rows as they were). 0, or -1 without the database or when the save failed.
    int UpdateBreviaryInfo(const BreviaryMap& breviaries);

    bool IsReady() const { return m_ready; }

private:
    CBreviaryCache() = default;

    std::string m_databasePath;
    bool m_useDatabase = false;
    bool m_ready = false;
};

// The row functions over a connection of the caller's: the statement's result, or -1 when it did not
// prepare.
int InsertBreviaryInfo(misc::SQLConnection& connection, const std::string& breviaryId, const std::string& updateTime);
int DeleteAllBreviaryInfo(misc::SQLConnection& connection);
void GetAllBreviaryInfo(misc::SQLConnection& connection, CBreviaryCache::BreviaryMap& breviaries);
