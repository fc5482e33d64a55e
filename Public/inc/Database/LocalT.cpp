// The local item table T_SYNC_LOCAL: its statements, the delete-flag protocol and the rows keyed by
// local path. Columns are named in every read, so the positions below hold for old and new files alike.
#include "Public/inc/Database/LocalT.h"

#include "Public/inc/Database/ItemChange.h"
#include "Public/inc/Database/PathPrefix.h"
#include "Public/inc/Database/Transaction.h"
#include "engine/FileUtil.h"
#include "platform/core/TextUtil.h"

namespace {

// Turns each table operation into one SQL statement with bound values. Reads go through one shared
// column list and two readers that depend on its order; changes of a single item mostly go through
// ChangeRow, which adds log lines naming the item. A scan calls ResetDelFlag, then writes the rows
// it meets, then DeleteDelFlag, and the shared state between these steps is the DEL_FLAG column.
// Operations on a whole binding or folder compare LOCAL_RELPATH with a pair of bounds, and
// RenamePath wraps many single renames in a transaction.
constexpr const char* kLogFile = "Public/inc/Database/LocalT";

// The columns in table order: positions 0 to 14 are ID to SYNCSTATE, then DEL_FLAG and SHARE_STATUS.
// clang-format off
#define LOCAL_COLUMNS                                                                                        \
    "ID, FILE_ID, LOCAL_PARENTID, LOCAL_NAME, LOCAL_TYPE, LOCAL_SIZE, LOCAL_RELPATH, LOCAL_TIME, "           \
    "LOCAL_ETAG, LOCAL_FILEVERSION, LOCAL_MODIFIED, LOCAL_STATE, CATALOG_NUM, MD5, SYNCSTATE, DEL_FLAG, "    \
    "SHARE_STATUS"
// clang-format on

void ReadIdToSyncState(const CSqlStatement& st, tagLocalRow& row)
{
    // The numbers are positions in LOCAL_COLUMNS, not in the struct: CATALOG_NUM is 12 although
    // DEL_FLAG stands before it in tagLocalRow. A column put into the middle of the list shifts
    // every later index here and in ReadAllColumns.
    row.ID = st.Int(0);
    row.FILE_ID = st.Text(1);
    row.LOCAL_PARENTID = st.Text(2);
    row.LOCAL_NAME = st.Text(3);
    row.LOCAL_TYPE = st.Text(4);
    row.LOCAL_SIZE = st.Int64(5);
    row.LOCAL_RELPATH = st.Text(6);
    row.LOCAL_TIME = st.Text(7);
    row.LOCAL_ETAG = st.Text(8);
    row.LOCAL_FILEVERSION = st.Text(9);
    row.LOCAL_MODIFIED = st.Text(10);
    row.LOCAL_STATE = st.Text(11);
    row.CATALOG_NUM = st.Int(12);
    row.MD5 = st.Text(13);
    row.SYNCSTATE = st.Int(14);
}

// Needed where the caller wants DEL_FLAG and SHARE_STATUS too; with ReadIdToSyncState alone those
// two fields keep whatever the row held before.
void ReadAllColumns(const CSqlStatement& st, tagLocalRow& row)
{
    ReadIdToSyncState(st, row);
    row.DEL_FLAG = st.Int(15);
    row.SHARE_STATUS = st.Int(16);
}

// The item lines name the item, its ids, type, folder path and (where the text has "%d") its state;
// printf ignores the arguments a text does not use.
void LogItem(EStorageLogLevel level, const char* function, const char* format, const tagLocalRow& row)
{
    // The arguments are fixed as five strings and then one int, so a format may stop early but
    // cannot skip or reorder one. The delete lines, for example, use the five strings and leave
    // out the state.
    StorageLog(level, kLogFile, function,
               plat::StrFormat(format, row.LOCAL_NAME.c_str(), row.FILE_ID.c_str(),
                               row.LOCAL_PARENTID.c_str(), row.LOCAL_TYPE.c_str(), row.LOCAL_RELPATH.c_str(),
                               row.SYNCSTATE));
}

// Takes only two strings, path and then id, so its formats are not interchangeable with those of
// LogItem.
void LogEmptyName(const char* function, const char* format, const tagLocalRow& row)
{
    StorageLog(EStorageLogLevel::Info, kLogFile, function,
               plat::StrFormat(format, row.LOCAL_RELPATH.c_str(), row.FILE_ID.c_str()));
}

// A change of one item, with lines that name it.
template <typename... Values>
bool ChangeRow(CSqliteTool& db, const char* function, const tagLocalRow& row, std::string_view sql,
               const tagItemLines& lines, const Values&... values)
{
    // Capturing by reference works because ChangeItem calls the lambda only before it returns,
    // while `row` and `function` are still alive.
    const auto log = [&](EStorageLogLevel level, const char* line) { LogItem(level, function, line, row); };
    return ChangeItem(db, sql, lines, log, values...);
}

// A change of the delete flags of a binding's rows, logged with what it is for.
bool ChangeBinding(CSqliteTool& db, const char* function, const char* purpose, const char* sql,
                   const std::string& remoteId)
{
    // BindingPrefix closes the id with "/": id "12" gives "/12/", which does not match the rows of
    // a binding "123". The statement handed in must use ?1 and ?2 as lower and upper bound.
    StorageLog(EStorageLogLevel::Info, kLogFile, function, std::string(function) + purpose + remoteId);
    return ChangeUnder(db, sql, BindingPrefix(remoteId));
}

} // namespace

bool CLocalT::CreateTable()
{
    // There is no IF NOT EXISTS, so on an existing file this statement fails, the table stays as
    // it is, and the ignored result lets the upgrade go on. The UNIQUE pair makes a second insert
    // of the same name in the same folder fail.
    ExecuteSql("CREATE TABLE T_SYNC_LOCAL( ID INTEGER PRIMARY KEY AUTOINCREMENT, FILE_ID TEXT DEFAULT '', "
               "LOCAL_PARENTID TEXT DEFAULT '', LOCAL_NAME TEXT DEFAULT '', "
               "LOCAL_TYPE TEXT DEFAULT '', LOCAL_SIZE INTEGER, "
               "LOCAL_RELPATH TEXT DEFAULT '', LOCAL_TIME TEXT DEFAULT '', "
               "LOCAL_ETAG TEXT DEFAULT '', LOCAL_FILEVERSION TEXT DEFAULT '', "
               "LOCAL_MODIFIED TEXT DEFAULT '', LOCAL_STATE TEXT DEFAULT '', "
               "CATALOG_NUM INTEGER, MD5 TEXT DEFAULT '', SYNCSTATE INTEGER, "
               "UNIQUE(LOCAL_NAME, LOCAL_RELPATH))");
    // A new table gets these two columns through ALTER as well, so new and upgraded files run
    // through the same steps.
    ExecuteSql("ALTER TABLE T_SYNC_LOCAL ADD DEL_FLAG INTEGER");
    // SQLite refuses to add a column that exists, so a file that is already up to date yields
    // false here. A false result therefore does not by itself mean that the table is unusable.
    const bool added = ExecuteSql("ALTER TABLE T_SYNC_LOCAL ADD SHARE_STATUS INTEGER");
    // The tasks and the comparison look items up by their cloud id, and each download looks for a file
    // of the same content here to copy; without these every lookup read the whole table. Older files
    // gain them here too.
    ExecuteSql("CREATE INDEX IF NOT EXISTS IX_SYNC_LOCAL_FILE_ID ON T_SYNC_LOCAL(FILE_ID)");
    ExecuteSql("CREATE INDEX IF NOT EXISTS IX_SYNC_LOCAL_MD5 ON T_SYNC_LOCAL(MD5)");
    return added;
}

bool CLocalT::InsertLocalTable(const tagLocalRow& row)
{
    static constexpr const char* kFunction = "CLocalT::InsertLocalTable";
    // An empty name is only logged; the row is still inserted.
    if (row.LOCAL_NAME.empty())
        LogEmptyName(kFunction, "LocalT(67)本地文件路径：%s id：%s 文件名为空，数据异常！", row);
    const tagItemLines lines{
        .before =
            "LocalT(70)本地文件：%s 入库, LocalID：%s, LocalParentID：%s, LocalType：%s,  LocalPath：%s, "
            "SyncState：%d",
        .failed = "LocalT(98)本地文件：%s ,入库失败！LocalID：%s, LocalParentID：%s, LocalType：%s,  "
                  "LocalPath：%s, "
                  "SyncState：%d",
        .notPrepared = "LocalT(112)本地文件：%s ,入库失败！LocalID：%s, LocalParentID：%s, LocalType：%s,  "
                       "LocalPath：%s",
        .notBound = "LocalT(104)本地文件：%s ,入库失败！LocalID：%s, LocalParentID：%s, LocalType：%s,  "
                    "LocalPath：%s, "
                    "SyncState：%d",
    };
    // Fifteen columns meet fourteen placeholders, because DEL_FLAG is the literal 1 between
    // LOCAL_STATE and CATALOG_NUM. The values must follow the column list without it. SHARE_STATUS
    // is not named, so it stays NULL in a new row until UpdateShareStatus sets it.
    return ChangeRow(*this, kFunction, row,
                     "INSERT INTO T_SYNC_LOCAL(FILE_ID,LOCAL_PARENTID,LOCAL_NAME,LOCAL_TYPE,LOCAL_SIZE,"
                     "LOCAL_RELPATH,LOCAL_TIME,LOCAL_ETAG,LOCAL_FILEVERSION, LOCAL_MODIFIED, LOCAL_STATE, "
                     "DEL_FLAG, CATALOG_NUM, MD5, SYNCSTATE) "
                     "VALUES( ?, ? ,? ,? ,? ,? ,? ,?, ?, ?, ?, 1, ?, ?, ?)",
                     lines, row.FILE_ID, row.LOCAL_PARENTID, row.LOCAL_NAME, row.LOCAL_TYPE, row.LOCAL_SIZE,
                     row.LOCAL_RELPATH, row.LOCAL_TIME, row.LOCAL_ETAG, row.LOCAL_FILEVERSION,
                     row.LOCAL_MODIFIED, row.LOCAL_STATE, row.CATALOG_NUM, row.MD5, row.SYNCSTATE);
}

bool CLocalT::SelectByPathAndName(tagLocalRow& row)
{
    // This statement has its own short column list, so the indexes below are unrelated to
    // LOCAL_COLUMNS. ID, LOCAL_MODIFIED, LOCAL_STATE, DEL_FLAG and SHARE_STATUS are not read and
    // keep the caller's values.
    CSqlStatement st(*this, "SELECT FILE_ID,LOCAL_PARENTID,LOCAL_TYPE,LOCAL_SIZE,LOCAL_TIME,LOCAL_ETAG,"
                            "LOCAL_FILEVERSION, CATALOG_NUM, MD5, SYNCSTATE FROM T_SYNC_LOCAL "
                            "WHERE LOCAL_RELPATH = ? AND LOCAL_NAME = ?");
    if (!st.BindText(1, row.LOCAL_RELPATH) || !st.BindText(2, row.LOCAL_NAME))
        return false;
    return st.Lookup([&](const CSqlStatement& s) {
        row.FILE_ID = s.Text(0);
        row.LOCAL_PARENTID = s.Text(1);
        row.LOCAL_TYPE = s.Text(2);
        row.LOCAL_SIZE = s.Int64(3);
        row.LOCAL_TIME = s.Text(4);
        row.LOCAL_ETAG = s.Text(5);
        row.LOCAL_FILEVERSION = s.Text(6);
        row.CATALOG_NUM = s.Int(7);
        row.MD5 = s.Text(8);
        row.SYNCSTATE = s.Int(9);
    });
}

bool CLocalT::SelectAllLocalTable(std::vector<tagLocalRow>& rows)
{
    // Folders come first because "D" sorts before "F".
    CSqlStatement st(*this, "SELECT " LOCAL_COLUMNS " FROM T_SYNC_LOCAL ORDER BY LOCAL_TYPE, CATALOG_NUM");
    return st.ListRows(rows, ReadAllColumns);
}

bool CLocalT::SelectByFileId(tagLocalRow& row)
{
    // FILE_ID has an index but no unique constraint, and there is no ORDER BY, so with several
    // matches it is not defined which row comes first.
    CSqlStatement st(*this, "SELECT " LOCAL_COLUMNS " FROM T_SYNC_LOCAL WHERE FILE_ID = ?");
    if (!st.BindText(1, row.FILE_ID) || st.Step() != CSqlStatement::EStep::Row)
        return false;
    ReadIdToSyncState(st, row);
    return true;
}

bool CLocalT::UpdateLocalTable(const tagLocalRow& row)
{
    static constexpr const char* kFunction = "CLocalT::UpdateLocalTable";
    if (row.LOCAL_NAME.empty())
        LogEmptyName(kFunction, "LocalT(129)本地文件路径：%s， id：%s 文件名为空，数据异常！", row);
    // A bind failure is logged with the `failed` text because `notBound` is left null, and a
    // completed update writes no line of its own.
    const tagItemLines lines{
        .before =
            "LocalT(132)本地文件：%s 更新, LocalID：%s, LocalParentID：%s, LocalType：%s,  LocalPath：%s,  "
            "SyncState：%d",
        .failed = "LocalT(159)本地文件：%s ,更新失败！LocalID：%s, LocalParentID：%s, LocalType：%s,  "
                  "LocalPath：%s,  "
                  "SyncState：%d",
        .notPrepared =
            "本地文件：%s ,更新失败！LocalID：%s, LocalParentID：%s, LocalType：%s,  LocalPath：%s,  "
            "SyncState：%d",
    };
    // Name and folder path are the key and so come last in the values; this statement cannot
    // rename or move an item. Setting DEL_FLAG to 1 is what saves the row from a DeleteDelFlag at
    // the end of the scan.
    return ChangeRow(*this, kFunction, row,
                     "UPDATE T_SYNC_LOCAL SET FILE_ID = ?, LOCAL_PARENTID = ?,  LOCAL_TYPE = ?, "
                     "LOCAL_SIZE = ?, LOCAL_TIME = ?, LOCAL_ETAG = ?, LOCAL_FILEVERSION = ?, "
                     "LOCAL_MODIFIED = ?, LOCAL_STATE = ?, DEL_FLAG = 1, CATALOG_NUM = ?, MD5 = ?, "
                     "SYNCSTATE = ? WHERE LOCAL_NAME = ? AND LOCAL_RELPATH = ?",
                     lines, row.FILE_ID, row.LOCAL_PARENTID, row.LOCAL_TYPE, row.LOCAL_SIZE, row.LOCAL_TIME,
                     row.LOCAL_ETAG, row.LOCAL_FILEVERSION, row.LOCAL_MODIFIED, row.LOCAL_STATE,
                     row.CATALOG_NUM, row.MD5, row.SYNCSTATE, row.LOCAL_NAME, row.LOCAL_RELPATH);
}

bool CLocalT::ResetDelFlag(const std::string& remoteId)
{
    // Must run before the walk writes anything. With rows a and b in the binding, both drop to 0;
    // the walk finds only a and writes it back at 1, so DeleteDelFlag then removes b alone.
    return ChangeBinding(
        *this, "CLocalT::ResetDelFlag", " --- 设置数据删除标志:",
        "UPDATE T_SYNC_LOCAL SET DEL_FLAG = 0 WHERE LOCAL_RELPATH >= ?1 AND LOCAL_RELPATH < ?2", remoteId);
}

bool CLocalT::DeleteDelFlag(const std::string& remoteId)
{
    // Call it only after a complete walk: rows not yet reached are still at 0 and would be lost. A
    // row whose DEL_FLAG is NULL, as after the column was added to an older file, does not match
    // "= 0" until ResetDelFlag has run.
    return ChangeBinding(*this, "CLocalT::DeleteDelFlag", " --- 清理未更新删除标志数据:",
                         "DELETE FROM T_SYNC_LOCAL WHERE DEL_FLAG = 0 AND LOCAL_RELPATH >= ?1 "
                         "AND LOCAL_RELPATH < ?2",
                         remoteId);
}

bool CLocalT::SetDelFlag(const std::string& remoteId)
{
    // This also confirms rows whose items are really gone; they stay in the table until a later
    // scan completes.
    return ChangeBinding(
        *this, "CLocalT::SetDelFlag", " --- 中断扫描取消设置数据删除标志:",
        "UPDATE T_SYNC_LOCAL SET DEL_FLAG = 1 WHERE LOCAL_RELPATH >= ?1 AND LOCAL_RELPATH < ?2", remoteId);
}

bool CLocalT::SetDelFlagItem(const std::string& folder, const std::string& name)
{
    StorageLog(EStorageLogLevel::Info, kLogFile, "CLocalT::SetDelFlagItem",
               "CLocalT::SetDelFlagItem --- 保留无法读取的项目:" + folder + name);
    // Two conditions are needed because an item's own row holds its parent's path. For folder
    // "/12/docs/" and name "a", the range covers the rows below "/12/docs/a/", while ?3 and ?4
    // pick the row of "a" itself. The added "/" keeps a sibling folder "ab" out.
    CSqlStatement st(*this, "UPDATE T_SYNC_LOCAL SET DEL_FLAG = 1 WHERE (LOCAL_RELPATH >= ?1 AND "
                            "LOCAL_RELPATH < ?2) OR (LOCAL_RELPATH = ?3 AND LOCAL_NAME = ?4)");
    // The range takes ?1 and ?2, so the other values start at 3; the chain stops at the first
    // failed bind and the update does not run.
    return st.BindPrefixRange(folder + name + "/") && st.BindText(3, folder) && st.BindText(4, name) &&
           st.Change();
}

bool CLocalT::DeleteLocalTable(const tagLocalRow& row)
{
    // No failure text is set, so a failed delete writes no error line from here and shows only in
    // the result.
    const tagItemLines lines{
        .before =
            "LocalT(380)本地文件：%s 删除,LocalID：%s, LocalParentID：%s, LocalType：%s,  LocalPath：%s",
        .done =
            "LocalT(394)本地文件：%s 删除成功,LocalID：%s, LocalParentID：%s, LocalType：%s,  LocalPath：%s",
    };
    // Removes just the one row; if it is a folder, the rows below it remain.
    return ChangeRow(*this, "CLocalT::DeleteLocalTable", row,
                     "DELETE FROM T_SYNC_LOCAL WHERE LOCAL_RELPATH = ? AND LOCAL_NAME = ?", lines,
                     row.LOCAL_RELPATH, row.LOCAL_NAME);
}

bool CLocalT::UpdateLocalTableByLocalId(const tagLocalRow& row)
{
    const tagItemLines lines{
        .before =
            "LocalT(209)本地文件：%s 更新,LocalID：%s, LocalParentID：%s, LocalType：%s,  LocalPath：%s,  "
            "SyncState：%d",
        .done = "LocalT(231)本地文件：%s 更新成功,LocalID：%s, LocalParentID：%s, LocalType：%s,  "
                "LocalPath：%s,  "
                "SyncState：%d",
        .failed = "LocalT(238)本地文件：%s 更新失败,LocalID：%s, LocalParentID：%s, LocalType：%s,  "
                  "LocalPath：%s,  "
                  "SyncState：%d",
    };
    // Here FILE_ID is the key, so name and path can change, unlike in UpdateLocalTable. The UNIQUE
    // pair still applies: the update fails if another row already holds the new name and path.
    return ChangeRow(*this, "CLocalT::UpdateLocalTableByLocalId", row,
                     "UPDATE T_SYNC_LOCAL SET LOCAL_PARENTID = ?,  LOCAL_NAME = ?, LOCAL_TYPE = ?, "
                     "LOCAL_SIZE = ?, LOCAL_RELPATH = ?, LOCAL_TIME = ?, LOCAL_ETAG = ?, "
                     "LOCAL_FILEVERSION = ?, LOCAL_MODIFIED = ?, LOCAL_STATE = ?, DEL_FLAG = 1, "
                     "CATALOG_NUM = ?, MD5 = ?, SYNCSTATE = ? WHERE FILE_ID = ?",
                     lines, row.LOCAL_PARENTID, row.LOCAL_NAME, row.LOCAL_TYPE, row.LOCAL_SIZE,
                     row.LOCAL_RELPATH, row.LOCAL_TIME, row.LOCAL_ETAG, row.LOCAL_FILEVERSION,
                     row.LOCAL_MODIFIED, row.LOCAL_STATE, row.CATALOG_NUM, row.MD5, row.SYNCSTATE,
                     row.FILE_ID);
}

bool CLocalT::ClearLocalTable()
{
    // Empties the table but keeps its columns and indexes, and AUTOINCREMENT does not hand out the
    // old ID values again.
    return ExecuteSql("DELETE FROM T_SYNC_LOCAL");
}

bool CLocalT::SelectFileByMd5(tagLocalRow& row)
{
    // The type condition keeps folder rows out of a content lookup.
    CSqlStatement st(*this, "SELECT " LOCAL_COLUMNS " FROM T_SYNC_LOCAL WHERE LOCAL_TYPE = 'F' AND MD5 = ?");
    if (!st.BindText(1, row.MD5) || st.Step() != CSqlStatement::EStep::Row)
        return false;
    // Overwrites the caller's name, path and id with those of the match, so a caller that still
    // needs its own values must pass a separate row.
    ReadIdToSyncState(st, row);
    return true;
}

bool CLocalT::DeleteLocalTableByFileId(const tagLocalRow& row)
{
    const tagItemLines lines{
        .before =
            "LocalT(405)本地文件：%s 删除,LocalID：%s, LocalParentID：%s, LocalType：%s,  LocalPath：%s",
        .done =
            "LocalT(421)本地文件：%s 删除成功,LocalID：%s, LocalParentID：%s, LocalType：%s,  LocalPath：%s",
    };
    // Deletes every row with this FILE_ID, since the column is not unique.
    return ChangeRow(*this, "CLocalT::DeleteLocalTableByFileId", row,
                     "DELETE FROM T_SYNC_LOCAL WHERE FILE_ID = ?", lines, row.FILE_ID);
}

bool CLocalT::SelectAllKeyedByPath(std::map<std::string, tagLocalRow>& rows)
{
    CSqlStatement st(*this, "SELECT " LOCAL_COLUMNS " FROM T_SYNC_LOCAL");
    return st.List([&](const CSqlStatement& s) {
        tagLocalRow row;
        ReadIdToSyncState(s, row);
        // LOCAL_RELPATH ends with "/", so "/12/docs/" and "a.txt" join to "/12/docs/a.txt". Folder
        // keys get no trailing "/" here, unlike in SelectAllKeyedByLocalPath. The map is not
        // cleared first, so earlier entries stay unless a key repeats.
        rows[row.LOCAL_RELPATH + row.LOCAL_NAME] = row;
    });
}

bool CLocalT::SelectAllKeyedByLocalPath(std::map<std::string, tagLocalRow>& rows,
                                        const std::vector<tagSyncDirRow>& bindings)
{
    // Read first, then ask the disk: the connection is not held while the file system answers.
    std::vector<tagLocalRow> all;
    bool complete;
    {
        // The inner block ends the statement's life before the loop below starts to query the
        // disk.
        CSqlStatement st(*this, "SELECT " LOCAL_COLUMNS " FROM T_SYNC_LOCAL");
        complete = st.List([&](const CSqlStatement& s) {
            tagLocalRow row;
            ReadAllColumns(s, row);
            all.push_back(std::move(row));
        });
    }
    for (tagLocalRow& row : all) {
        const tagSyncDirRow* owner = nullptr;
        for (const tagSyncDirRow& binding : bindings) {
            // The first binding that matches wins, so the order of `bindings` decides should two
            // prefixes both fit.
            if (row.LOCAL_RELPATH.starts_with(BindingPrefix(binding.REMOTE_ID))) {
                owner = &binding;
                break;
            }
        }
        if (!owner)
            continue;
        // Cuts off "/" and the id but keeps the next "/" as separator. With REMOTE_ID "12",
        // LOCAL_PATH "/data/sync", path "/12/docs/" and name "a.txt", substr(3) leaves "/docs/"
        // and the result is "/data/sync/docs/a.txt". A LOCAL_PATH ending in "/" would give a
        // doubled slash in the key.
        std::string path =
            owner->LOCAL_PATH + row.LOCAL_RELPATH.substr(1 + owner->REMOTE_ID.size()) + row.LOCAL_NAME;
        tagFileAttributes attrs;
        // A row whose attributes cannot be read is left out of the map, and this does not change
        // the result.
        if (!GetFileAttributesRetry(path, attrs))
            continue;
        // The disk decides whether the key gets its "/", not the stored LOCAL_TYPE.
        if (attrs.bDirectory)
            path += '/';
        // The row is moved only now because the path above was built from its fields.
        rows[path] = std::move(row);
    }
    // Tells only whether the table was read to its end; rows already collected are in the map even
    // when it is false.
    return complete;
}

bool CLocalT::PauseSyncStates()
{
    // Only states 1 and 4 change; any other value stays as it was.
    return ExecuteSql("UPDATE T_SYNC_LOCAL SET SYNCSTATE = 0 where SYNCSTATE = 1 OR SYNCSTATE = 4");
}

bool CLocalT::ResumeSyncStates()
{
    // The earlier state is not remembered: an item at 1 goes to 0 on pause and comes back as 4.
    // Rows that were at 0 before the pause become 4 as well.
    return ExecuteSql("UPDATE T_SYNC_LOCAL SET SYNCSTATE = 4 where SYNCSTATE = 0");
}

bool CLocalT::UpdateShareStatus(tagLocalRow row)
{
    // Leaves DEL_FLAG alone, so unlike the insert and the full updates it does not confirm the row
    // for a running scan.
    CSqlStatement st(*this, "UPDATE T_SYNC_LOCAL SET SHARE_STATUS = ? where FILE_ID = ? ");
    return st.BindInt(1, row.SHARE_STATUS) && st.BindText(2, row.FILE_ID) && st.Change();
}

bool CLocalT::CountByPath(const std::string& path, int& count)
{
    // `path` comes without a trailing "/". The folder's own row is not counted, because it holds
    // the parent's path: for "/12/docs" that row has "/12/", while its children have "/12/docs/".
    return CountUnder(*this,
                      "SELECT COUNT(LOCAL_RELPATH) FROM T_SYNC_LOCAL WHERE LOCAL_RELPATH >= ?1 "
                      "AND LOCAL_RELPATH < ?2",
                      path + "/", count);
}

bool CLocalT::SelectByPathLike(std::vector<tagLocalRow>& rows, const std::string& path)
{
    CSqlStatement st(*this, "SELECT " LOCAL_COLUMNS " FROM T_SYNC_LOCAL WHERE LOCAL_RELPATH >= ?1 "
                            "AND LOCAL_RELPATH < ?2 ORDER BY CATALOG_NUM");
    // DEL_FLAG and SHARE_STATUS are not read into these rows, so they must not be taken as the
    // stored values.
    return st.BindPrefixRange(path + "/") && st.ListRows(rows, ReadIdToSyncState);
}

bool CLocalT::RenamePath(const std::string& oldPath, const std::string& newPath)
{
    // Opened before the read so that the list and the renames belong to one unit; both early
    // returns leave without Commit.
    CTransaction tx(*this);
    std::vector<tagLocalRow> rows;
    if (!tx.IsActive() || !SelectByPathLike(rows, oldPath))
        return false;
    // The rows are listed in full before the first update, so no select is stepping through paths
    // while they change. The folder's own row is not among them and needs its own RenameItem.
    for (const tagLocalRow& row : rows) {
        // Both paths come without a trailing "/". From "/12/a" to "/12/b", a row at "/12/a/x/"
        // keeps "/x/" and becomes "/12/b/x/". One failed rename, such as a name already present at
        // the target, ends the whole move.
        if (!RenameItem(row, row.LOCAL_NAME, newPath + row.LOCAL_RELPATH.substr(oldPath.size())))
            return false;
    }
    return tx.Commit();
}

bool CLocalT::RenameItem(const tagLocalRow& row, const std::string& newName, const std::string& newPath)
{
    // The old name and path in `row` are the key, so they must still match the table. Only these
    // two columns change; the item keeps its FILE_ID, state and DEL_FLAG. The update fails if
    // another row already holds the new pair.
    CSqlStatement st(*this, "UPDATE T_SYNC_LOCAL SET LOCAL_NAME = ?, LOCAL_RELPATH = ? "
                            "WHERE LOCAL_NAME = ? AND LOCAL_RELPATH = ?");
    return st.BindText(1, newName) && st.BindText(2, newPath) && st.BindText(3, row.LOCAL_NAME) &&
           st.BindText(4, row.LOCAL_RELPATH) && st.Change();
}
