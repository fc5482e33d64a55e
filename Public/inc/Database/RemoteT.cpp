// The remote item table T_SYNC_REMOTE: its statements, the delete-flag protocol of a full listing and
// its log lines. Columns are named in every read, so the positions below hold for old and new files.
#include "Public/inc/Database/RemoteT.h"

#include "Public/inc/Database/ItemChange.h"
#include "Public/inc/Database/PathPrefix.h"
#include "platform/core/TextUtil.h"

namespace {

constexpr const char* kLogFile = "Public/inc/Database/RemoteT";

// clang-format off
#define REMOTE_COLUMNS                                                                                       \
    "REMOTE_ID, REMOTE_PARENTID, REMOTE_NAME, REMOTE_TYPE, REMOTE_SIZE, REMOTE_PATH, REMOTE_ETAG, "          \
    "REMOTE_FILEVERSION, MD5, TOMBSTONED"
// clang-format on

void ReadAllColumns(const CSqlStatement& st, tagRemoteRow& row)
{
    // The positions follow REMOTE_COLUMNS, so a column added to or moved in the macro must change
    // here as well. DEL_FLAG is not among them, so no listing hands it out.
    row.REMOTE_ID = st.Text(0);
    row.REMOTE_PARENTID = st.Text(1);
    row.REMOTE_NAME = st.Text(2);
    row.REMOTE_TYPE = st.Text(3);
    row.REMOTE_SIZE = st.Int64(4);
    row.REMOTE_PATH = st.Text(5);
    row.REMOTE_ETAG = st.Text(6);
    row.REMOTE_FILEVERSION = st.Text(7);
    row.MD5 = st.Text(8);
    row.TOMBSTONED = st.Text(9);
}

// The format must hold five %s, filled in the order name, id, parent id, type, path. The size is
// not passed, and a line with other placeholders would read the wrong arguments.
void LogItem(EStorageLogLevel level, const char* function, const char* format, const tagRemoteRow& row)
{
    StorageLog(level, kLogFile, function,
               plat::StrFormat(format, row.REMOTE_NAME.c_str(), row.REMOTE_ID.c_str(),
                               row.REMOTE_PARENTID.c_str(), row.REMOTE_TYPE.c_str(),
                               row.REMOTE_PATH.c_str()));
}

// Takes a different format from LogItem: two %s, the path first and then the id. The name is left
// out because it is empty whenever this is called.
void LogEmptyName(const char* function, const char* format, const tagRemoteRow& row)
{
    StorageLog(EStorageLogLevel::Info, kLogFile, function,
               plat::StrFormat(format, row.REMOTE_PATH.c_str(), row.REMOTE_ID.c_str()));
}

// A change of one item, with lines that name it.
template <typename... Values>
bool ChangeRow(CSqliteTool& db, const char* function, const tagRemoteRow& row, std::string_view sql,
               const tagItemLines& lines, const Values&... values)
{
    // Ties the row and the function name to the callback, so that ChangeItem only has to supply a
    // level and a line. The values go on to it in the order given, which must be the order of the
    // placeholders in the SQL.
    const auto log = [&](EStorageLogLevel level, const char* line) { LogItem(level, function, line, row); };
    return ChangeItem(db, sql, lines, log, values...);
}

// The list form over a prefix range; `sql` takes the range as ?1 and ?2.
bool ListUnder(CSqliteTool& db, const char* sql, const std::string& prefix, std::vector<tagRemoteRow>& rows)
{
    // The range is half open: for the prefix "/12/" the bound is "/120", because the last byte "/"
    // (0x2F) is raised to "0" (0x30). "/12/docs/" lies inside it and "/123/" outside.
    CSqlStatement st(db, sql);
    return st.BindPrefixRange(prefix) && st.ListRows(rows, ReadAllColumns);
}

} // namespace

bool CRemoteT::CreateTable()
{
    // Fails without effect on a file that already has the table, and the result is ignored.
    // DEL_FLAG defaults to 1, which InsertRemoteTable relies on: it does not name the column, and
    // a row born with 0 would be taken for one the listing did not find.
    ExecuteSql("CREATE TABLE T_SYNC_REMOTE( REMOTE_ID TEXT PRIMARY KEY DEFAULT '', "
               "REMOTE_PARENTID TEXT DEFAULT '', REMOTE_NAME TEXT DEFAULT '', REMOTE_TYPE TEXT DEFAULT '', "
               "REMOTE_SIZE INTEGER, REMOTE_PATH TEXT DEFAULT '', REMOTE_ETAG TEXT DEFAULT '', "
               "REMOTE_FILEVERSION TEXT DEFAULT '', DEL_FLAG INTEGER DEFAULT 1, MD5 TEXT DEFAULT '', "
               "TOMBSTONED TEXT DEFAULT '')");
    // Does nothing on a table just created, which has the column already. In an older table the
    // existing rows get "", which is neither "0" nor "1", so the reads of live items pass over
    // them until an update writes their state.
    ExecuteSql("ALTER TABLE T_SYNC_REMOTE ADD TOMBSTONED TEXT DEFAULT ''");
    // The lookups by folder path and name, and the ranges of a binding or a folder, would otherwise read
    // the whole table for every item. Older files gain it here too.
    ExecuteSql(
        "CREATE INDEX IF NOT EXISTS IX_SYNC_REMOTE_PATH_NAME ON T_SYNC_REMOTE(REMOTE_PATH, REMOTE_NAME)");
    return true;
}

bool CRemoteT::InsertRemoteTable(const tagRemoteRow& row)
{
    static constexpr const char* kFunction = "CRemoteT::InsertRemoteTable";
    // An empty name is only logged; the row is stored all the same.
    if (row.REMOTE_NAME.empty())
        LogEmptyName(kFunction, "RemoteT(56)云端文件路径：%s id：%s 文件名为空，数据异常！", row);
    const tagItemLines lines{
        .before = "RemoteT(58)云端文件：%s ,入库, RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
        .failed = "RemoteT(81)云端文件：%s ,入库失败！RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
        .notPrepared =
            "RemoteT(95)云端文件：%s ,入库失败！RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
            "RemotePath：%s",
        .notBound = "RemoteT(87)云端文件：%s ,入库失败！RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                    "RemotePath：%s",
    };
    // The ten values stand in the order of REMOTE_COLUMNS. REMOTE_ID is the primary key, so a
    // second row with the same id is refused and the stored one stays as it was.
    return ChangeRow(*this, kFunction, row,
                     "INSERT INTO T_SYNC_REMOTE(" REMOTE_COLUMNS ") VALUES( ?, ? ,? ,? ,? ,? ,? ,?, ?, ?)",
                     lines, row.REMOTE_ID, row.REMOTE_PARENTID, row.REMOTE_NAME, row.REMOTE_TYPE,
                     row.REMOTE_SIZE, row.REMOTE_PATH, row.REMOTE_ETAG, row.REMOTE_FILEVERSION, row.MD5,
                     row.TOMBSTONED);
}

bool CRemoteT::SelectByRemoteId(tagRemoteRow& row)
{
    // REMOTE_ID is the key and is not selected, so each position is one lower than in
    // ReadAllColumns: REMOTE_PARENTID is column 0 here and 1 there. The shared reader would put
    // every value in the wrong field.
    CSqlStatement st(*this, "SELECT REMOTE_PARENTID,REMOTE_NAME,REMOTE_TYPE,REMOTE_SIZE,REMOTE_PATH,"
                            "REMOTE_ETAG,REMOTE_FILEVERSION, MD5, TOMBSTONED FROM T_SYNC_REMOTE "
                            "WHERE REMOTE_ID = ?");
    if (!st.BindText(1, row.REMOTE_ID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) {
        row.REMOTE_PARENTID = s.Text(0);
        row.REMOTE_NAME = s.Text(1);
        row.REMOTE_TYPE = s.Text(2);
        row.REMOTE_SIZE = s.Int64(3);
        row.REMOTE_PATH = s.Text(4);
        row.REMOTE_ETAG = s.Text(5);
        row.REMOTE_FILEVERSION = s.Text(6);
        row.MD5 = s.Text(7);
        row.TOMBSTONED = s.Text(8);
    });
}

bool CRemoteT::SelectAllRemoteTable(std::vector<tagRemoteRow>& rows)
{
    // No filter and no ORDER BY: tombstoned rows are included, and callers must not count on an
    // order.
    CSqlStatement st(*this, "SELECT " REMOTE_COLUMNS " FROM T_SYNC_REMOTE");
    return st.ListRows(rows, ReadAllColumns);
}

bool CRemoteT::UpdateRemoteTable(const tagRemoteRow& row)
{
    static constexpr const char* kFunction = "CRemoteT::UpdateRemoteTable";
    if (row.REMOTE_NAME.empty())
        LogEmptyName(kFunction, "RemoteT(113)云端文件路径：%s id：%s 文件名为空，数据异常！", row);
    const tagItemLines lines{
        .before = "RemoteT(115)云端文件：%s ,更新, RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
        .failed = "RemoteT(137)云端文件：%s ,更新失败！RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
        .notPrepared =
            "Remote(151)云端文件：%s ,更新失败！RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
            "RemotePath：%s",
        .notBound = "Remote(143)云端文件：%s ,更新失败！RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                    "RemotePath：%s",
    };
    // Setting DEL_FLAG to 1 is part of the delete-flag protocol. ResetDelFlag has put the row at
    // 0, and without this DeleteDelFlag would remove an item that the listing has just seen.
    // REMOTE_ID is bound last, for the WHERE clause.
    return ChangeRow(*this, kFunction, row,
                     "UPDATE T_SYNC_REMOTE SET REMOTE_PARENTID = ?, REMOTE_NAME = ?, REMOTE_TYPE = ?, "
                     "REMOTE_SIZE = ?, REMOTE_PATH = ?, REMOTE_ETAG = ?, REMOTE_FILEVERSION = ?, "
                     "DEL_FLAG = 1, MD5 = ?, TOMBSTONED = ? WHERE REMOTE_ID = ?",
                     lines, row.REMOTE_PARENTID, row.REMOTE_NAME, row.REMOTE_TYPE, row.REMOTE_SIZE,
                     row.REMOTE_PATH, row.REMOTE_ETAG, row.REMOTE_FILEVERSION, row.MD5, row.TOMBSTONED,
                     row.REMOTE_ID);
}

bool CRemoteT::SelectByNameAndPath(tagRemoteRow& row)
{
    // The state is compared as text, so a row whose TOMBSTONED is still "" is not found either.
    // The index on path and name serves this lookup.
    CSqlStatement st(*this, "SELECT REMOTE_ID,REMOTE_PARENTID, REMOTE_TYPE, REMOTE_SIZE, REMOTE_ETAG, "
                            "REMOTE_FILEVERSION, MD5, TOMBSTONED FROM T_SYNC_REMOTE "
                            "WHERE REMOTE_NAME = ? AND  REMOTE_PATH = ? AND TOMBSTONED = '0'");
    if (!st.BindText(1, row.REMOTE_NAME) || !st.BindText(2, row.REMOTE_PATH))
        return false;
    return st.Lookup([&](const CSqlStatement& s) {
        row.REMOTE_ID = s.Text(0);
        row.REMOTE_PARENTID = s.Text(1);
        row.REMOTE_TYPE = s.Text(2);
        row.REMOTE_SIZE = s.Int64(3);
        row.REMOTE_ETAG = s.Text(4);
        row.REMOTE_FILEVERSION = s.Text(5);
        row.MD5 = s.Text(6);
        row.TOMBSTONED = s.Text(7);
    });
}

bool CRemoteT::DeleteRemoteTable(const tagRemoteRow& row)
{
    const tagItemLines lines{
        .before = "RemoteT(388)云端文件：%s ,删除, RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
        .failed = "RemoteT(408)云端文件：%s ,删除失败！, RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
    };
    // Only REMOTE_ID chooses the row; the other fields of the record appear just in the log lines,
    // so a caller that fills in the id alone deletes the same row.
    return ChangeRow(*this, "CRemoteT::DeleteRemoteTable", row,
                     "DELETE FROM T_SYNC_REMOTE WHERE REMOTE_ID = ?", lines, row.REMOTE_ID);
}

bool CRemoteT::ClearRemoteTable()
{
    return ExecuteSql("DELETE FROM T_SYNC_REMOTE");
}

bool CRemoteT::SelectByMd5(tagRemoteRow& row)
{
    // MD5 is not unique: files with equal content share it. Nothing orders the matches or leaves
    // out tombstoned ones, so a caller must not expect a particular row. An empty MD5 matches the
    // rows stored without one.
    CSqlStatement st(*this, "SELECT " REMOTE_COLUMNS " FROM T_SYNC_REMOTE WHERE MD5 = ?");
    if (!st.BindText(1, row.MD5))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadAllColumns(s, row); });
}

bool CRemoteT::UpdateRemoteTableByPathAndName(const tagRemoteRow& row)
{
    const tagItemLines lines{
        .before = "RemoteT(162)云端文件：%s ,更新, RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
        .failed = "RemoteT(190)云端文件：%s ,更新失败！, RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
    };
    // Path and name find the row, and its primary key is rewritten, as when an item was replaced
    // on the server by one of the same name. The statement fails when a different row already
    // holds the new REMOTE_ID. Tombstoned rows match too, and take the record's state.
    return ChangeRow(*this, "CRemoteT::UpdateRemoteTableByPathAndName", row,
                     "UPDATE T_SYNC_REMOTE SET REMOTE_ID = ?, REMOTE_PARENTID = ?, REMOTE_TYPE = ?, "
                     "REMOTE_SIZE = ?, REMOTE_ETAG = ?, REMOTE_FILEVERSION = ?, DEL_FLAG = 1, MD5 = ?, "
                     "TOMBSTONED = ? WHERE REMOTE_PATH = ? AND REMOTE_NAME = ?",
                     lines, row.REMOTE_ID, row.REMOTE_PARENTID, row.REMOTE_TYPE, row.REMOTE_SIZE,
                     row.REMOTE_ETAG, row.REMOTE_FILEVERSION, row.MD5, row.TOMBSTONED, row.REMOTE_PATH,
                     row.REMOTE_NAME);
}

bool CRemoteT::DeleteRemoteTableByIdAndEtag(const tagRemoteRow& row)
{
    const tagItemLines lines{
        .before = "RemoteT(416)云端文件：%s ,删除, RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
        .failed = "RemoteT(438)云端文件：%s ,删除失败, RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
    };
    // The comparison is strict: with a record etag of "10" a stored "9" is deleted, while "10" and
    // "11" stay. SQLite casts text that does not begin with a number to 0, so a stored empty etag
    // counts as older than any positive one.
    return ChangeRow(*this, "CRemoteT::DeleteRemoteTableByIdAndEtag", row,
                     "DELETE FROM T_SYNC_REMOTE WHERE REMOTE_ID = ? "
                     "AND CAST(REMOTE_ETAG AS INTEGER) < CAST(? AS INTEGER)",
                     lines, row.REMOTE_ID, row.REMOTE_ETAG);
}

bool CRemoteT::DeleteRemoteTableByIdAndTombstoned(const tagRemoteRow& row)
{
    const tagItemLines lines{
        .before = "RemoteT(388)云端文件：%s ,删除, RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
        .failed = "RemoteT(438)云端文件：%s ,删除失败, RemoteID：%s, RemoteParentID：%s, RemoteType：%s,  "
                  "RemotePath：%s",
    };
    // The state in the record acts as a guard: with "1" the row goes only if it is still stored as
    // tombstoned, and a row that has been set back to "0" in the meantime stays.
    return ChangeRow(*this, "CRemoteT::DeleteRemoteTableByIdAndTombstoned", row,
                     "DELETE FROM T_SYNC_REMOTE WHERE REMOTE_ID = ? AND TOMBSTONED = ?", lines, row.REMOTE_ID,
                     row.TOMBSTONED);
}

bool CRemoteT::ResetDelFlag(const std::string& remoteId)
{
    // Must run before the first item of the listing is written, or it would undo the confirmations
    // already made. The closing "/" of the prefix keeps bindings apart: for the id "12" the rows
    // under "/123/" are not touched.
    return ChangeUnder(*this,
                       "UPDATE T_SYNC_REMOTE SET DEL_FLAG = 0 WHERE REMOTE_PATH >= ?1 AND REMOTE_PATH < ?2",
                       BindingPrefix(remoteId));
}

bool CRemoteT::SetDelFlag(const std::string& remoteId)
{
    // After a listing that broke off, the rows it had not reached are still at 0. Raising them all
    // to 1 keeps DeleteDelFlag from taking them for deleted items.
    return ChangeUnder(*this,
                       "UPDATE T_SYNC_REMOTE SET DEL_FLAG = 1 WHERE REMOTE_PATH >= ?1 AND REMOTE_PATH < ?2",
                       BindingPrefix(remoteId));
}

bool CRemoteT::DeleteDelFlag(const std::string& remoteId)
{
    // Meant for the end of a complete listing, when 0 means "not seen". SelectDelFlagByPath has to
    // be called first, since afterwards the rows it would list are gone.
    return ChangeUnder(
        *this, "DELETE FROM T_SYNC_REMOTE WHERE DEL_FLAG = 0 AND REMOTE_PATH >= ?1 AND REMOTE_PATH < ?2",
        BindingPrefix(remoteId));
}

bool CRemoteT::SelectByPathLike(std::vector<tagRemoteRow>& rows, const std::string& path)
{
    // The path comes without a closing "/". For "/12/docs" the prefix is "/12/docs/", which
    // selects what lies in docs at any depth but not the row of docs itself, whose REMOTE_PATH is
    // "/12/".
    return ListUnder(*this,
                     "SELECT " REMOTE_COLUMNS " FROM T_SYNC_REMOTE WHERE TOMBSTONED = '0' "
                     "AND REMOTE_PATH >= ?1 AND REMOTE_PATH < ?2",
                     path + "/", rows);
}

bool CRemoteT::SelectAllUnder(std::vector<tagRemoteRow>& rows, const std::string& path)
{
    // The same range as in SelectByPathLike without the condition on TOMBSTONED, so rows with "1"
    // or "" come back too.
    return ListUnder(
        *this, "SELECT " REMOTE_COLUMNS " FROM T_SYNC_REMOTE WHERE REMOTE_PATH >= ?1 AND REMOTE_PATH < ?2",
        path + "/", rows);
}

bool CRemoteT::SelectChildren(std::vector<tagRemoteRow>& rows, const std::string& parentId)
{
    CSqlStatement st(*this, "SELECT " REMOTE_COLUMNS " FROM T_SYNC_REMOTE WHERE REMOTE_PARENTID = ?");
    // An empty id is refused, because REMOTE_PARENTID defaults to "" and the query would return
    // every row without a known parent.
    return !parentId.empty() && st.BindText(1, parentId) && st.ListRows(rows, ReadAllColumns);
}

bool CRemoteT::SetDelFlagItem(const tagRemoteRow& row)
{
    CSqlStatement st(*this, "UPDATE T_SYNC_REMOTE SET DEL_FLAG = 1 WHERE (REMOTE_PATH >= ?1 AND "
                            "REMOTE_PATH < ?2) OR REMOTE_ID = ?3");
    // Two conditions are needed because an item's REMOTE_PATH is that of its parent. For the
    // folder "docs" in "/12/" the range from "/12/docs/" covers its contents, and the id covers
    // its own row. BindPrefixRange takes parameters 1 and 2, so the id is the third.
    return st.BindPrefixRange(row.REMOTE_PATH + row.REMOTE_NAME + "/") && st.BindText(3, row.REMOTE_ID) &&
           st.Change();
}

bool CRemoteT::SelectDelFlagByPath(const std::string& remoteId, std::vector<tagRemoteRow>& rows)
{
    // While a listing is still running this also returns rows it has not reached yet; only after
    // its end are they the items missing on the server.
    return ListUnder(*this,
                     "SELECT " REMOTE_COLUMNS " FROM T_SYNC_REMOTE WHERE DEL_FLAG = 0 "
                     "AND REMOTE_PATH >= ?1 AND REMOTE_PATH < ?2",
                     BindingPrefix(remoteId), rows);
}

int CRemoteT::IsRemoteIdExist(const std::string& remoteId)
{
    CSqlStatement st(*this, "SELECT COUNT(*) FROM T_SYNC_REMOTE WHERE REMOTE_ID = ?");
    // COUNT(*) gives one row even when nothing matches, so anything but Row here is a failure. The
    // primary key limits the count to 0 or 1.
    if (!st.BindText(1, remoteId) || st.Step() != CSqlStatement::EStep::Row)
        return 0;
    return st.Int(0);
}
