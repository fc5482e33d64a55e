// The catalog cache's side of cache.db: the tables "catalogs" and "contents", their creation and
// migration, and the row functions the cache calls with a connection it owns. The tables have no key
// and no index: a parent's rows are found by parentID, and all searching is done in memory. Texts are
// stored as the records hold them (UTF-8 here); the record fields without a column are not stored.
#pragma once

#include <string>

struct tagCatalogInfo;
struct tagContentInfo;
struct VDCachePrivate;

namespace misc {
class SQLConnection;
}

enum class VDCacheTable
{
    Catalogs,
    Contents,
};

// Creates both tables and adds the column shareType to tables made before it existed. A column that
// is there already is not added again, so the first start and every later one succeed alike. 0, or
// the number of statements that failed.
int CreateCatalogTables(misc::SQLConnection& connection);

// One row under parentId: 0, the SQLite code of running the insert, or -1 when it did not prepare.
int AddCatalog(misc::SQLConnection& connection, const std::string& parentId, const tagCatalogInfo& info);
int AddContent(misc::SQLConnection& connection, const std::string& parentId, const tagContentInfo& info);
// Removes the parent's rows of one table; false when the delete failed.
bool DeleteRecordByParentID(misc::SQLConnection& connection, const std::string& parentId, VDCacheTable table);
// Every row into the cache's map (after the children already there) and every parent into its loaded
// set, each under its lock. A table that cannot be read loads nothing; success in every case.
int GetAllCatalog(misc::SQLConnection& connection, VDCachePrivate& data);
int GetAllContent(misc::SQLConnection& connection, VDCachePrivate& data);

// The path of the account's cache.db, "<documents>/Tansy/<account>/cache.db", with its folder made;
// empty when the account is not one plain name or the folder cannot be made.
std::string CatalogCacheDbPath(const std::string& account);
