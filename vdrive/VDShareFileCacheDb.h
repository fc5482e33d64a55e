// The share-file cache's side of cache.db: the tables "sfCatalogs" (shared folders and the folders
// below them) and "sfContents" (shared files and the files inside shared folders), their creation and
// migration, and the row functions the share-file cache calls with a connection it owns. One share
// record (tagDetailShareRspInfo) is one row: its folder in sfCatalogs or its file in sfContents, with
// the catalog cache's columns in the same places, then the sharer, the share type, the sharee and (for
// folders) the folder's path.
//
// Beside the signed-in account as the sharee, a row keeps that sharee's read state ("readStus", a
// column added after the others): without it a record loaded at start never equals the listing, and
// every start would store the received shares again and tell the view they changed.
#pragma once

#include "sdk/KestrelSdk.h" // the records the SDK passes

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace misc {
class SQLConnection;
}

// What the row functions fill: the share-file cache's records per parent and its loaded parents.
struct VDShareFileStore
{
    std::multimap<std::string, tagDetailShareRspInfo> shares;
    std::mutex mapLock;
    std::set<std::string> loaded;
    std::mutex loadedLock;
};

namespace sharefile {

// Creates both tables and adds the columns of newer versions that a table lacks (shareType, strSharee,
// Path, readStus, in that order). 0, or the number of statements that failed.
int CreateTables(misc::SQLConnection& connection);

// One row under parentId from the record's folder (or file), its sharer, and account's entry among its
// sharees (account is the signed-in account, stored as the sharee). 0, the SQLite code of the insert,
// or -1 when it did not prepare.
int AddCatalog(misc::SQLConnection& connection, const std::string& parentId,
               const tagDetailShareRspInfo& record, const std::string& account);
int AddContent(misc::SQLConnection& connection, const std::string& parentId,
               const tagDetailShareRspInfo& record, const std::string& account);
// Removes the parent's rows of sfCatalogs (catalogs true) or sfContents. 0, the failed bind's or run's
// code, or -1 when it did not prepare.
int DeleteRecordByParentID(misc::SQLConnection& connection, const std::string& parentId, bool catalogs);
// Every row into the store's share map (after the records already there) and every parent into its
// loaded set; each record gets one sharee entry, the stored sharee with its read state. Success in
// every case.
int GetAllCatalog(misc::SQLConnection& connection, VDShareFileStore& store);
int GetAllContent(misc::SQLConnection& connection, VDShareFileStore& store);

} // namespace sharefile
