// The catalog cache's tables in cache.db (VDCacheDb.h). The columns filled from a record are listed once
// (VDCacheColumns.h), for the insert and the load alike.
#include "VDCacheDb.h"

#include "VDCacheColumns.h"
#include "VDCachePrivate.h"

#include "Logger/FuncTrace.h"
#include "platform/core/Folders.h"
#include "platform/core/PlainName.h"
#include "platform/misc/SQLConnection.h"
#include "platform/misc/TextLog.h"

#include <cstring>
#include <vector>

namespace {

// The 17 columns stand in the order of the insert positions, parentID first. shareType is left out
// on purpose: VDPrepareTables adds it to new and old tables alike, so it is the 18th column in
// both and position 18 holds for every file.
constexpr const char* kCreateCatalogs =
    "create table if not exists catalogs(parentID char(32),catalogID char(32),catalogName varchar(256),"
    "catalogType int,createtime char(14),updatetime char(14),isShared int,catalogLevel int,shareDoneeCount "
    "int,"
    "ETagOprType int,openType int,dirEtag int,tombstoned int,proxyID char(40),moved int,isFixedDir int,"
    "isSynced int)";
// These are 36 columns, and shareType becomes the 37th by the same later step. The columns that
// stay NULL must remain here, because removing one would shift each position after it in
// VDContentRecordColumns.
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

// No column names are given, so values go in purely by position, and SQLite refuses to prepare the
// insert when the number of marks differs from the table's columns. A new column therefore needs a
// mark here, an entry in the added list and a position of its own.
constexpr const char* kInsertCatalog = "insert into catalogs values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kInsertContent =
    "insert into contents values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kDeleteCatalogs = "delete from catalogs where parentID = ?";
constexpr const char* kDeleteContents = "delete from contents where parentID = ?";
// The star relies on the table's column order: the field bound at position 2 of the insert is read
// back from column 1 of the row.
constexpr const char* kSelectCatalogs = "select * from catalogs";
constexpr const char* kSelectContents = "select * from contents";

// The read buffer of one text column: a longer value comes back cut to fit.
constexpr int kReadBuffer = 2048;

// Each table: the record's fields both caches keep at the same positions, and shareType after them.
using C = tagCatalogInfo;
using F = tagContentInfo;
// Position 18 is the place the ALTER gives shareType, right behind the 17 created columns; the
// load reads it as column 17.
const VDCacheColumn<C> kCatalogOwn[] = {VDText<C>(18, &C::shareType)};
const VDCacheColumn<F> kContentOwn[] = {VDText<F>(37, &F::shareType)};

// Binds the parent at position 1, then the shared fields, then the table's own. A position that no
// list names stays unbound, which SQLite stores as NULL. The statement is prepared anew for each
// row and released before the result is returned.
template <class Record>
int AddRow(misc::SQLConnection& connection, const char* sql, std::span<const VDCacheColumn<Record>> shared,
           std::span<const VDCacheColumn<Record>> own, const std::string& parentId, const Record& record)
{
    misc::SQLPreparedStatement* statement = connection.Prepare(sql);
    if (!statement)
        return -1;
    statement->BindText(1, parentId.c_str(), -1);
    VDBindColumns(*statement, shared, record);
    VDBindColumns(*statement, own, record);
    const int result = statement->ExecuteUpdate();
    statement->Release();
    return result;
}

// Every row of a table into a map of the cache (parent id -> child, in table order), and each parent
// into the loaded set.
template <class Record>
void LoadRows(misc::SQLConnection& connection, const char* sql, std::span<const VDCacheColumn<Record>> shared,
              std::span<const VDCacheColumn<Record>> own, std::multimap<std::string, Record>& map,
              VDCachePrivate& data)
{
    misc::SQLPreparedStatement* statement = connection.Prepare(sql);
    if (!statement)
        return;
    // From here on the statement has to be released on every way out, also when the query yields
    // no result set.
    misc::SQLResultSet* rows = statement->ExecuteQuery();
    if (!rows) {
        statement->Release();
        return;
    }
    // Rows are read outside the cache's locks into a map of their own, whose nodes then move over.
    std::multimap<std::string, Record> read;
    // Only parents that have at least one row get in here. A catalog that was listed and found
    // empty leaves no rows, so after a restart it counts as not loaded and goes through the first
    // listing again.
    std::set<std::string> parents;
    std::vector<char> buffer(kReadBuffer);
    while (rows->Next()) {
        rows->GetString(0, buffer.data(), kReadBuffer);
        // The hint at the end keeps children of one parent in the order they were read. The key is
        // copied out of the buffer at once, because the column reads below use the same buffer for
        // every text.
        auto row = read.emplace_hint(read.end(), buffer.data(), Record());
        parents.insert(row->first);
        VDReadColumns(*rows, shared, row->second, buffer.data(), kReadBuffer);
        VDReadColumns(*rows, own, row->second, buffer.data(), kReadBuffer);
    }
    rows->Close();
    statement->Release();
    {
        std::lock_guard lock(data.mapLock);
        // The nodes are relinked, not copied, so the map lock is held briefly however many rows
        // were read.
        map.merge(read);
    }
    // The rows are in the map before their parents count as loaded, so nobody who finds a parent
    // in the set misses the rows read here. The two locks are taken one after the other, never
    // together.
    std::lock_guard lock(data.loadedLock);
    data.loaded.insert(parents.begin(), parents.end());
}

// Whether the table has the column (PRAGMA table_info lists one row per column, its name in column 1).
bool HasColumn(misc::SQLConnection& connection, const char* table, const char* name)
{
    const std::string sql = std::string("PRAGMA table_info(") + table + ")";
    misc::SQLPreparedStatement* statement = connection.Prepare(sql.c_str());
    // A question that cannot be asked is answered as "column missing". The caller then tries the
    // ALTER, and if that fails too, it shows up in the count of failed steps.
    if (!statement)
        return false;
    bool found = false;
    if (misc::SQLResultSet* rows = statement->ExecuteQuery()) {
        char column[kReadBuffer];
        while (!found && rows->Next()) {
            rows->GetString(1, column, sizeof column);
            // The comparison is case-sensitive although SQLite's column names are not, so a name
            // in the added list must be spelt exactly as the table has it.
            found = std::strcmp(column, name) == 0;
        }
        rows->Close();
    }
    statement->Release();
    return found;
}

} // namespace

int VDPrepareTables(misc::SQLConnection& connection, std::span<const char* const> creates,
                    std::span<const VDAddedColumn> added)
{
    misc::SQLStatement* statement = connection.CreateStatement();
    if (!statement)
        return 1;
    int failed = 0;
    // A failed step is logged and counted but does not stop the ones after it: if one ALTER of two
    // fails, the other still runs and the result is 1.
    auto run = [&](const std::string& sql) {
        if (statement->Execute(sql.c_str(), 0) != 0) {
            TANSY_LOG(misc::LOG_ERROR, "cache.db: %s", connection.LastError().c_str());
            ++failed;
        }
    };
    for (const char* sql : creates)
        run(sql);
    // Tables made before a column existed get it, in the order given; asking first keeps every later
    // start clean.
    for (const VDAddedColumn& column : added) {
        if (!HasColumn(connection, column.table, column.name))
            run(std::string("ALTER TABLE ") + column.table + " ADD " + column.name + " " + column.type);
    }
    statement->Release();
    return failed;
}

int CreateCatalogTables(misc::SQLConnection& connection)
{
    XLOG_FUNC_TRACE("CreateCatalogTables");
    const char* const creates[] = {kCreateCatalogs, kCreateContents};
    // The create texts lack these columns, so the step runs for a fresh file as well as for an old
    // one. Further columns belong at the end of the list, or upgraded files would differ in order
    // from new ones.
    const VDAddedColumn added[] = {{"catalogs", "shareType", "char(40)"},
                                   {"contents", "shareType", "char(40)"}};
    return VDPrepareTables(connection, creates, added);
}

// parentId is the catalog that was listed and fills column 1. The record's own parentCatalogID has
// no column, so after a load only the map's key tells the parent.
int AddCatalog(misc::SQLConnection& connection, const std::string& parentId, const tagCatalogInfo& info)
{
    XLOG_FUNC_TRACE("AddCatalog");
    return AddRow<C>(connection, kInsertCatalog, VDCatalogRecordColumns(), kCatalogOwn, parentId, info);
}

int AddContent(misc::SQLConnection& connection, const std::string& parentId, const tagContentInfo& info)
{
    XLOG_FUNC_TRACE("AddContent");
    return AddRow<F>(connection, kInsertContent, VDContentRecordColumns(), kContentOwn, parentId, info);
}

bool DeleteRecordByParentID(misc::SQLConnection& connection, const std::string& parentId, VDCacheTable table)
{
    XLOG_FUNC_TRACE("DeleteRecordByParentID");
    misc::SQLPreparedStatement* statement =
        connection.Prepare(table == VDCacheTable::Catalogs ? kDeleteCatalogs : kDeleteContents);
    if (!statement)
        return false;
    // The delete runs only if the id was bound; an unbound mark would be NULL, match no row and
    // look like a success. A parent without rows is a success too.
    bool ok = statement->BindText(1, parentId.c_str(), -1) == 0 && statement->ExecuteUpdate() == 0;
    statement->Release();
    return ok;
}

int GetAllCatalog(misc::SQLConnection& connection, VDCachePrivate& data)
{
    XLOG_FUNC_TRACE("GetAllCatalog");
    // A parent with child catalogs is marked loaded here, one that holds only files by
    // GetAllContent, so both loads are needed for a full loaded set.
    LoadRows<C>(connection, kSelectCatalogs, VDCatalogRecordColumns(), kCatalogOwn, data.catalogs, data);
    return 0;
}

int GetAllContent(misc::SQLConnection& connection, VDCachePrivate& data)
{
    XLOG_FUNC_TRACE("GetAllContent");
    LoadRows<F>(connection, kSelectContents, VDContentRecordColumns(), kContentOwn, data.contents, data);
    return 0;
}

std::string CatalogCacheDbPath(const std::string& account)
{
    // The account comes from the sign-in: only one plain name may become a folder of the documents.
    if (!plat::IsPlainName(account) || plat::Folders::SafeName(account) != account)
        return {};
    const std::string folder =
        plat::Folders::Join(plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy"), account);
    if (!plat::Folders::MakeDirs(folder))
        return {};
    return plat::Folders::Join(folder, "cache.db");
}
