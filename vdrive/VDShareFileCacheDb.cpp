// The share-file cache's tables in cache.db (VDShareFileCacheDb.h).
#include "VDShareFileCacheDb.h"

#include "VDCacheColumns.h"

#include "Logger/FuncTrace.h"
#include "platform/misc/SQLConnection.h"

#include <type_traits>
#include <vector>

namespace sharefile {

namespace {

// These 18 columns are the table's first form. Later columns go into kAdded instead, since "create
// table if not exists" leaves an existing table as it is.
constexpr const char* kCreateCatalogs =
    "create table if not exists sfCatalogs(parentID char(32),catalogID char(32),catalogName varchar(256),"
    "catalogType int,createtime char(14),updatetime char(14),isShared int,catalogLevel int,shareDoneeCount "
    "int,"
    "ETagOprType int,openType int,dirEtag int,tombstoned int,proxyID char(40),moved int,isFixedDir int,"
    "isSynced int,SharerID string)";
constexpr const char* kCreateContents =
    "create table if not exists sfContents(parentID char(32),contentID char(32),contentName varchar(256),"
    "contentSuffix varchar(10),contentSize int,contentDesc varchar(256),isShared int,contentType int,"
    "contentOrigin int,updateTime char(14),commentCount int,thumbnailURL varchar(1024),"
    "bigthumbnailURL varchar(1024),presentURL varchar(1024),presentLURL varchar(1024),"
    "presentHURL varchar(1024),contentTAGList varchar(256),shareDoneeCount int,safestate int,"
    "transferstate int,isFocusContent int,updateShareTime char(14),uploadTime char(14),ETagOprType int,"
    "openType int,auditResult int,channel varchar(32),geoLocFlag char(1),digest varchar(128),"
    "version varchar(256),fileEtag int,fileVersion int,tombstoned int,proxyID char(40),moved int,"
    "midthumbnailURL varchar(1024),SharerID string)";

// The order fixes the positions of an upgraded file's columns; readStus came last.
constexpr VDAddedColumn kAdded[] = {
    {"sfCatalogs", "shareType", "char(40)"}, {"sfContents", "shareType", "char(40)"},
    {"sfCatalogs", "strSharee", "char(40)"}, {"sfContents", "strSharee", "char(40)"},
    {"sfCatalogs", "Path", "char(1024)"},    {"sfCatalogs", "readStus", "char(8)"},
    {"sfContents", "readStus", "char(8)"},
};

// The insert names no columns, so SQLite prepares it only when the table has exactly 22: the 18
// created plus shareType, strSharee, Path and readStus. For sfContents it is 37 plus 3, which
// makes 40. A new column needs another placeholder here as well as its entry in kAdded.
constexpr const char* kInsertCatalog =
    "insert into sfCatalogs values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kInsertContent =
    "insert into sfContents "
    "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kDeleteCatalogs = "delete from sfCatalogs where parentID = ?";
constexpr const char* kDeleteContents = "delete from sfContents where parentID = ?";
constexpr const char* kSelectCatalogs = "select * from sfCatalogs";
constexpr const char* kSelectContents = "select * from sfContents";

// Size of the one buffer that the text columns of a row pass through in turn; the longest of them
// are declared with 1024 characters.
constexpr int kReadBuffer = 2048;

// The share columns of a table: positions of the sharer, the share type, the sharee, its read state and
// (folders only, 0 for files) the path.
struct ShareColumns
{
    // Positions count from 1, as SQLite numbers its parameters. The result set counts from 0, so
    // LoadRows subtracts one.
    int sharer;
    int shareType;
    int sharee;
    int readStus;
    int path;
};
// The read state (22) stands after the path (21) because readStus was added to the tables last.
constexpr ShareColumns kCatalogShare = {18, 19, 20, 22, 21};
constexpr ShareColumns kContentShare = {37, 38, 39, 40, 0};

// The read state of the signed-in account's entry among the record's sharees ("" when it has none).
std::string ReadStateOf(const tagDetailShareRspInfo& record, const std::string& account)
{
    // The first matching entry decides. An account without an entry and an entry with an empty
    // state both give "".
    for (const tagShareeInfo& sharee : record.shareInfo.shareeInfoList)
        if (sharee.sharee == account)
            return sharee.readStus;
    return {};
}

// Binds one record in three parts: the parent id at 1, the columns shared with the catalog cache
// through VDBindColumns, then the share columns at the positions in share. The caller owns the
// connection and any transaction around the insert.
template <class Record>
int AddRow(misc::SQLConnection& connection, const char* sql, std::span<const VDCacheColumn<Record>> columns,
           const ShareColumns& share, const std::string& parentId, const Record& item,
           const std::string& shareType, const std::string& path, const tagDetailShareRspInfo& record,
           const std::string& account)
{
    misc::SQLPreparedStatement* statement = connection.Prepare(sql);
    if (!statement)
        return -1;
    const std::string readState = ReadStateOf(record, account);
    statement->BindText(1, parentId.c_str(), -1);
    VDBindColumns(*statement, columns, item);
    statement->BindText(share.sharer, record.shareInfo.sharer.c_str(), -1);
    statement->BindText(share.shareType, shareType.c_str(), -1);
    // The account is written as the sharee even when the record has no entry for it, as with the
    // children of a shared folder. Such a row comes back with one sharee entry whose read state is
    // empty.
    statement->BindText(share.sharee, account.c_str(), -1);
    statement->BindText(share.readStus, readState.c_str(), -1);
    // Parameters start at 1, so 0 is free to mean that the table has no path column.
    if (share.path)
        statement->BindText(share.path, path.c_str(), -1);
    const int result = statement->ExecuteUpdate();
    statement->Release();
    return result;
}

// Every row of a table into the share map, the record's folder or file read by item.
template <class Record>
void LoadRows(misc::SQLConnection& connection, const char* sql,
              std::span<const VDCacheColumn<Record>> columns, const ShareColumns& share,
              Record tagDetailShareRspInfo::*item, VDShareFileStore& store)
{
    // A select that does not prepare or run leaves the store as it was, and the table's parents
    // are not marked as loaded by this call.
    misc::SQLPreparedStatement* statement = connection.Prepare(sql);
    if (!statement)
        return;
    misc::SQLResultSet* rows = statement->ExecuteQuery();
    if (!rows) {
        statement->Release();
        return;
    }
    // Rows are gathered in local containers first, so that the store's locks are held for the
    // merge and not for the whole read.
    std::multimap<std::string, tagDetailShareRspInfo> read;
    std::set<std::string> parents;
    std::vector<char> buffer(kReadBuffer);
    auto text = [&](int position) {
        rows->GetString(position - 1, buffer.data(), kReadBuffer);
        return std::string(buffer.data());
    };
    while (rows->Next()) {
        // With the end as hint, a row lands behind the rows of the same parent read before it, so
        // the multimap keeps the order in which the select returned them.
        auto row = read.emplace_hint(read.end(), text(1), tagDetailShareRspInfo());
        // A parent is known here only through its rows. A folder that was listed and found empty
        // has none, so this load does not mark it.
        parents.insert(row->first);
        tagDetailShareRspInfo& record = row->second;
        Record& stored = record.*item;
        VDReadColumns(*rows, columns, stored, buffer.data(), kReadBuffer);
        stored.shareType = text(share.shareType);
        // Files have no path column: their position 0 would become column -1 in the read.
        if constexpr (std::is_same_v<Record, tagCatalogInfo>)
            stored.path = text(share.path);
        record.shareInfo.sharer = text(share.sharer);
        tagShareeInfo sharee;
        sharee.sharee = text(share.sharee);
        sharee.readStus = text(share.readStus);
        record.shareInfo.shareeInfoList.push_back(std::move(sharee));
    }
    rows->Close();
    statement->Release();
    {
        // Records go in before their parents are marked below, so whoever sees a parent marked by
        // this call also finds the rows read with it. The two locks are taken one after the other,
        // not nested.
        std::lock_guard lock(store.mapLock);
        store.shares.merge(read);
    }
    std::lock_guard lock(store.loadedLock);
    store.loaded.insert(parents.begin(), parents.end());
}

} // namespace

int CreateTables(misc::SQLConnection& connection)
{
    XLOG_FUNC_TRACE("CreateTables");
    const char* const creates[] = {kCreateCatalogs, kCreateContents};
    // Creation and added columns belong together: a table still lacking one of kAdded has fewer
    // columns than the inserts have values, and AddRow then returns -1.
    return VDPrepareTables(connection, creates, kAdded);
}

int AddCatalog(misc::SQLConnection& connection, const std::string& parentId,
               const tagDetailShareRspInfo& record, const std::string& account)
{
    XLOG_FUNC_TRACE("AddCatalog");
    const tagCatalogInfo& folder = record.catalogInfo;
    return AddRow(connection, kInsertCatalog, VDCatalogRecordColumns(), kCatalogShare, parentId, folder,
                  folder.shareType, folder.path, record, account);
}

int AddContent(misc::SQLConnection& connection, const std::string& parentId,
               const tagDetailShareRspInfo& record, const std::string& account)
{
    XLOG_FUNC_TRACE("AddContent");
    const tagContentInfo& file = record.contentInfo;
    return AddRow(connection, kInsertContent, VDContentRecordColumns(), kContentShare, parentId, file,
                  file.shareType, std::string(), record, account);
}

int DeleteRecordByParentID(misc::SQLConnection& connection, const std::string& parentId, bool catalogs)
{
    XLOG_FUNC_TRACE("DeleteRecordByParentID");
    misc::SQLPreparedStatement* statement = connection.Prepare(catalogs ? kDeleteCatalogs : kDeleteContents);
    if (!statement)
        return -1;
    int result = statement->BindText(1, parentId.c_str(), -1);
    // Run only with the id bound. An unbound parameter is NULL, and a comparison with NULL matches
    // no row, so the delete would report success and remove nothing.
    if (result == 0)
        result = statement->ExecuteUpdate();
    statement->Release();
    return result;
}

int GetAllCatalog(misc::SQLConnection& connection, VDShareFileStore& store)
{
    XLOG_FUNC_TRACE("GetAllCatalog");
    // Merged rows follow those already in the store. Loading this table before sfContents
    // therefore puts a parent's folders ahead of its files, even where the listing had them mixed.
    LoadRows(connection, kSelectCatalogs, VDCatalogRecordColumns(), kCatalogShare,
             &tagDetailShareRspInfo::catalogInfo, store);
    return 0;
}

int GetAllContent(misc::SQLConnection& connection, VDShareFileStore& store)
{
    XLOG_FUNC_TRACE("GetAllContent");
    LoadRows(connection, kSelectContents, VDContentRecordColumns(), kContentShare,
             &tagDetailShareRspInfo::contentInfo, store);
    return 0;
}

} // namespace sharefile
