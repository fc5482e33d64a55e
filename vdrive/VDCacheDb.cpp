// The catalog cache's tables in cache.db (VDCacheDb.h). Each table's columns are written once, as a list
// of (position, record field) pairs that both the insert and the load walk.
#include "VDCacheDb.h"

#include "VDCachePrivate.h"

#include "Logger/FuncTrace.h"
#include "platform/core/Folders.h"
#include "platform/core/PlainName.h"
#include "platform/misc/SQLConnection.h"
#include "platform/misc/TextLog.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* kCreateCatalogs =
    "create table if not exists catalogs(parentID char(32),catalogID char(32),catalogName varchar(256),"
    "catalogType int,createtime char(14),updatetime char(14),isShared int,catalogLevel int,shareDoneeCount int,"
    "ETagOprType int,openType int,dirEtag int,tombstoned int,proxyID char(40),moved int,isFixedDir int,"
    "isSynced int)";
constexpr const char* kCreateContents =
    "create table if not exists contents(parentID char(32),contentID char(32),contentName varchar(256),"
    "contentSuffix varchar(10),contentSize int,contentDesc varchar(256),isShared int,contentType int,"
    "contentOrigin int,updateTime char(14),commentCount int,thumbnailURL varchar(1024),"
    "bigthumbnailURL varchar(1024),presentURL varchar(1024),presentLURL varchar(1024),"
    "presentHURL varchar(1024),contentTAGList varchar(256),shareDoneeCount int,safestate int,"
    "transferstate int,isFocusContent int,updateShareTime char(14),uploadTime char(14),ETagOprType int,"
    "openType int,auditResult int,channel varchar(32),geoLocFlag char(1),digest varchar(128),"
    "version varchar(256),fileEtag int,fileVersion int,tombstoned int,proxyID char(40),moved int,"
    "midthumbnailURL varchar(1024))";

constexpr const char* kInsertCatalog = "insert into catalogs values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kInsertContent =
    "insert into contents values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kDeleteCatalogs = "delete from catalogs where parentID = ?";
constexpr const char* kDeleteContents = "delete from contents where parentID = ?";
constexpr const char* kSelectCatalogs = "select * from catalogs";
constexpr const char* kSelectContents = "select * from contents";

// The read buffer of one text column: a longer value comes back cut to fit.
constexpr int kReadBuffer = 2048;

// One stored field: its position in the insert (from 1; the select's column is one less) and the
// record's text or 32-bit integer.
template <class Record> struct Column
{
    int position;
    std::string Record::*text;
    int Record::*number;
};

template <class Record> constexpr Column<Record> Text(int position, std::string Record::*field)
{
    return {position, field, nullptr};
}
template <class Record> constexpr Column<Record> Int(int position, int Record::*field)
{
    return {position, nullptr, field};
}

using C = tagCatalogInfo;
const Column<C> kCatalogColumns[] = {
    Text<C>(2, &C::catalogID),     Text<C>(3, &C::catalogName),     Text<C>(4, &C::catalogType),
    Text<C>(5, &C::createTime),    Text<C>(6, &C::updateTime),      Text<C>(7, &C::isShared),
    Text<C>(8, &C::catalogLevel),  Text<C>(9, &C::shareDoneeCount), Text<C>(10, &C::ETagOprType),
    Text<C>(11, &C::openType),     Text<C>(12, &C::dirEtag),        Text<C>(13, &C::tombstoned),
    Text<C>(14, &C::proxyID),      Int<C>(15, &C::moved),           Int<C>(16, &C::isFixedDir),
    Int<C>(17, &C::isSynced),      Text<C>(18, &C::shareType),
};

// Positions 15, 16, 17, 22, 30, 31 and 36 (presentLURL, presentHURL, the tag list, updateShareTime,
// version, fileEtag, midthumbnailURL) are never written and never read: they stay NULL.
using F = tagContentInfo;
const Column<F> kContentColumns[] = {
    Text<F>(2, &F::contentID),        Text<F>(3, &F::contentName),      Text<F>(4, &F::contentSuffix),
    Text<F>(5, &F::contentSize),      Text<F>(6, &F::contentDesc),      Text<F>(7, &F::isShared),
    Text<F>(8, &F::contentType),      Text<F>(9, &F::contentOrigin),    Text<F>(10, &F::updateTime),
    Text<F>(11, &F::commentCount),    Text<F>(12, &F::thumbnailURL),    Text<F>(13, &F::bigthumbnailURL),
    Text<F>(14, &F::presentURL),      Text<F>(18, &F::shareDoneeCount), Text<F>(19, &F::safestate),
    Text<F>(20, &F::transferstate),   Text<F>(21, &F::isFocusContent),  Text<F>(23, &F::uploadTime),
    Text<F>(24, &F::ETagOprType),     Text<F>(25, &F::openType),        Text<F>(26, &F::auditResult),
    Text<F>(27, &F::channel),         Text<F>(28, &F::geoLocFlag),      Text<F>(29, &F::digest),
    Text<F>(32, &F::fileVersion),     Text<F>(33, &F::tombstoned),      Text<F>(34, &F::proxyID),
    Int<F>(35, &F::moved),            Text<F>(37, &F::shareType),
};

template <class Record, size_t N>
int AddRow(misc::SQLConnection& connection, const char* sql, const Column<Record> (&columns)[N],
           const std::string& parentId, const Record& record)
{
    misc::SQLPreparedStatement* statement = connection.Prepare(sql);
    if (!statement)
        return -1;
    statement->BindText(1, parentId.c_str(), -1);
    for (const Column<Record>& column : columns) {
        if (column.text)
            statement->BindText(column.position, (record.*column.text).c_str(), -1);
        else
            statement->BindInt(column.position, record.*column.number);
    }
    const int result = statement->ExecuteUpdate();
    statement->Release();
    return result;
}

// Every row of a table into a map of the cache (parent id -> child, in table order), and each parent
// into the loaded set.
template <class Record, size_t N>
void LoadRows(misc::SQLConnection& connection, const char* sql, const Column<Record> (&columns)[N],
              std::multimap<std::string, Record>& map, VDCachePrivate& data)
{
    misc::SQLPreparedStatement* statement = connection.Prepare(sql);
    if (!statement)
        return;
    misc::SQLResultSet* rows = statement->ExecuteQuery();
    if (!rows) {
        statement->Release();
        return;
    }
    // Rows are read outside the cache's locks into a map of their own, whose nodes then move over.
    std::multimap<std::string, Record> read;
    std::set<std::string> parents;
    std::vector<char> buffer(kReadBuffer);
    while (rows->Next()) {
        rows->GetString(0, buffer.data(), kReadBuffer);
        auto row = read.emplace_hint(read.end(), buffer.data(), Record());
        parents.insert(row->first);
        Record& record = row->second;
        for (const Column<Record>& column : columns) {
            if (column.text) {
                rows->GetString(column.position - 1, buffer.data(), kReadBuffer);
                record.*column.text = buffer.data();
            } else {
                record.*column.number = rows->GetInt(column.position - 1);
            }
        }
    }
    rows->Close();
    statement->Release();
    {
        std::lock_guard lock(data.mapLock);
        map.merge(read);
    }
    std::lock_guard lock(data.loadedLock);
    data.loaded.insert(parents.begin(), parents.end());
}

// Whether the table has the column (PRAGMA table_info lists one row per column, its name in column 1).
bool HasColumn(misc::SQLConnection& connection, const char* table, const char* name)
{
    const std::string sql = std::string("PRAGMA table_info(") + table + ")";
    misc::SQLPreparedStatement* statement = connection.Prepare(sql.c_str());
    if (!statement)
        return false;
    bool found = false;
    if (misc::SQLResultSet* rows = statement->ExecuteQuery()) {
        char column[kReadBuffer];
        while (!found && rows->Next()) {
            rows->GetString(1, column, sizeof column);
            found = std::strcmp(column, name) == 0;
        }
        rows->Close();
    }
    statement->Release();
    return found;
}

} // namespace

int CreateCatalogTables(misc::SQLConnection& connection)
{
    XLOG_FUNC_TRACE("CreateCatalogTables");
    misc::SQLStatement* statement = connection.CreateStatement();
    if (!statement)
        return 1;
    int failed = 0;
    for (const char* sql : {kCreateCatalogs, kCreateContents}) {
        if (statement->Execute(sql, 0) != 0) {
            TANSY_LOG(misc::LOG_ERROR, "cache.db: %s", connection.LastError().c_str());
            ++failed;
        }
    }
    // Tables made before the column existed get it; asking first keeps every later start clean.
    for (const char* table : {"catalogs", "contents"}) {
        if (HasColumn(connection, table, "shareType"))
            continue;
        const std::string alter = std::string("ALTER TABLE ") + table + " ADD shareType char(40)";
        if (statement->Execute(alter.c_str(), 0) != 0) {
            TANSY_LOG(misc::LOG_ERROR, "cache.db: %s", connection.LastError().c_str());
            ++failed;
        }
    }
    statement->Release();
    return failed;
}

int AddCatalog(misc::SQLConnection& connection, const std::string& parentId, const tagCatalogInfo& info)
{
    XLOG_FUNC_TRACE("AddCatalog");
    return AddRow(connection, kInsertCatalog, kCatalogColumns, parentId, info);
}

int AddContent(misc::SQLConnection& connection, const std::string& parentId, const tagContentInfo& info)
{
    XLOG_FUNC_TRACE("AddContent");
    return AddRow(connection, kInsertContent, kContentColumns, parentId, info);
}

bool DeleteRecordByParentID(misc::SQLConnection& connection, const std::string& parentId, VDCacheTable table)
{
    XLOG_FUNC_TRACE("DeleteRecordByParentID");
    misc::SQLPreparedStatement* statement =
        connection.Prepare(table == VDCacheTable::Catalogs ? kDeleteCatalogs : kDeleteContents);
    if (!statement)
        return false;
    bool ok = statement->BindText(1, parentId.c_str(), -1) == 0 && statement->ExecuteUpdate() == 0;
    statement->Release();
    return ok;
}

int GetAllCatalog(misc::SQLConnection& connection, VDCachePrivate& data)
{
    XLOG_FUNC_TRACE("GetAllCatalog");
    LoadRows(connection, kSelectCatalogs, kCatalogColumns, data.catalogs, data);
    return 0;
}

int GetAllContent(misc::SQLConnection& connection, VDCachePrivate& data)
{
    XLOG_FUNC_TRACE("GetAllContent");
    LoadRows(connection, kSelectContents, kContentColumns, data.contents, data);
    return 0;
}

std::string CatalogCacheDbPath(const std::string& account)
{
    // The account comes from the sign-in: only one plain name may become a folder of the documents.
    if (!plat::IsPlainName(account) || plat::Folders::SafeName(account) != account)
        return {};
    const std::string folder = plat::Folders::Join(plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy"),
                                                   account);
    if (!plat::Folders::MakeDirs(folder))
        return {};
    return plat::Folders::Join(folder, "cache.db");
}
