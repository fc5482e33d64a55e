// The sync base table T_SYNC_BASE: its statements and log lines. Columns are named in every read.
#include "Public/inc/Database/BaseT.h"

#include "Public/inc/Database/ItemChange.h"
#include "Public/inc/Database/PathPrefix.h"
#include "platform/core/TextUtil.h"

namespace {

// Keeps the rows of T_SYNC_BASE, with the SQL of each operation written out beside its method.
// Logged changes pass through ChangeRow, which pairs a statement with lines naming the item, and
// reads of whole rows end in ReadAllColumns. The subtree queries compare BASE_RELPATH with a range
// instead of using LIKE, so the index on it can serve them. A new column has to enter the table,
// BASE_COLUMNS, the reader and the writing statements together.
constexpr const char* kLogFile = "Public/inc/Database/BaseT";

// clang-format off
#define BASE_COLUMNS                                                                                         \
    "FILE_ID, BASE_PARENTID, BASE_NAME, BASE_TYPE, BASE_SIZE, BASE_RELPATH, BASE_TIME, BASE_ETAG, "          \
    "BASE_FILEVERSION"
// clang-format on

void ReadAllColumns(const CSqlStatement& st, tagBaseRow& row)
{
    // The positions follow BASE_COLUMNS, counted from 0: FILE_ID is 0, BASE_SIZE 4,
    // BASE_FILEVERSION 8. Reordering that list alone would put values into the wrong fields.
    row.FILE_ID = st.Text(0);
    row.BASE_PARENTID = st.Text(1);
    row.BASE_NAME = st.Text(2);
    row.BASE_TYPE = st.Text(3);
    row.BASE_SIZE = st.Int64(4);
    row.BASE_RELPATH = st.Text(5);
    row.BASE_TIME = st.Text(6);
    row.BASE_ETAG = st.Text(7);
    row.BASE_FILEVERSION = st.Text(8);
}

// Each format must hold four %s in the order name, id, parent id, type; another order would still
// compile and log values under the wrong labels.
void LogItem(EStorageLogLevel level, const char* function, const char* format, const tagBaseRow& row)
{
    StorageLog(level, kLogFile, function,
               plat::StrFormat(format, row.BASE_NAME.c_str(), row.FILE_ID.c_str(), row.BASE_PARENTID.c_str(),
                               row.BASE_TYPE.c_str()));
}

// A change of one item, with lines that name it (a failure at Info, the rest at Debug).
template <typename... Values>
bool ChangeRow(CSqliteTool& db, const char* function, const tagBaseRow& row, std::string_view sql,
               const tagItemLines& lines, const Values&... values)
{
    const auto log = [&](EStorageLogLevel level, const char* line) {
        LogItem(level == EStorageLogLevel::Debug ? level : EStorageLogLevel::Info, function, line, row);
    };
    // The values go to the placeholders in argument order, so each caller lists them as its SQL
    // does, with the WHERE keys last.
    return ChangeItem(db, sql, lines, log, values...);
}

// The rows of one type under the folder path.
bool ListTypeUnder(CSqliteTool& db, const char* type, const std::string& path, std::vector<tagBaseRow>& rows)
{
    // The added slash keeps siblings out: for "/a" the range starts at "/a/", and "/ab" does not
    // have that prefix. BindPrefixRange fills ?1 and ?2, which leaves 3 for the type.
    CSqlStatement st(db, "SELECT " BASE_COLUMNS " FROM T_SYNC_BASE "
                         "WHERE BASE_RELPATH >= ?1 AND BASE_RELPATH < ?2 AND BASE_TYPE = ?3");
    const std::string typeText = type;
    return st.BindPrefixRange(path + "/") && st.BindText(3, typeText) && st.ListRows(rows, ReadAllColumns);
}

} // namespace

bool CBaseT::CreateTable()
{
    // Without IF NOT EXISTS this fails on an existing table, which is how the result tells a new
    // table from an old one. The outcome of the index statement does not affect it.
    const bool created =
        ExecuteSql("CREATE TABLE T_SYNC_BASE ( FILE_ID TEXT PRIMARY KEY DEFAULT '', "
                   "BASE_PARENTID TEXT DEFAULT '', BASE_NAME TEXT DEFAULT '', BASE_TYPE TEXT DEFAULT '', "
                   "BASE_SIZE INTEGER, BASE_RELPATH TEXT DEFAULT '', BASE_TIME TEXT DEFAULT '', "
                   "BASE_ETAG TEXT DEFAULT '', BASE_FILEVERSION TEXT DEFAULT '')");
    // The lookups by folder path and name, and the ranges of a folder's subtree, would otherwise read
    // the whole table for every item. Older files gain it here too.
    ExecuteSql("CREATE INDEX IF NOT EXISTS IX_SYNC_BASE_PATH_NAME ON T_SYNC_BASE(BASE_RELPATH, BASE_NAME)");
    return created;
}

bool CBaseT::InsertBaseTable(const tagBaseRow& row)
{
    const tagItemLines lines{
        .before = "BaseT(40)Base表文件：%s 插入,BaseID：%s, BaseParentID：%s, BaseType：%s ",
        .done = "BaseT(63)Base表文件：%s 插入成功,BaseID：%s, BaseParentID：%s, BaseType：%s ",
    };
    // The nine placeholders match the nine names in BASE_COLUMNS. An id that already has a row
    // breaks the primary key, so the insert fails instead of replacing that row.
    return ChangeRow(*this, "CBaseT::InsertBaseTable", row,
                     "INSERT INTO T_SYNC_BASE(" BASE_COLUMNS ") VALUES( ?, ? ,? ,? ,? ,? ,? ,?, ?)", lines,
                     row.FILE_ID, row.BASE_PARENTID, row.BASE_NAME, row.BASE_TYPE, row.BASE_SIZE,
                     row.BASE_RELPATH, row.BASE_TIME, row.BASE_ETAG, row.BASE_FILEVERSION);
}

bool CBaseT::SelectByFileId(tagBaseRow& row)
{
    CSqlStatement st(*this, "SELECT " BASE_COLUMNS " FROM T_SYNC_BASE WHERE FILE_ID = ?");
    if (!st.BindText(1, row.FILE_ID))
        return false;
    // The row is both key and result: its FILE_ID is bound first, then overwritten with the other
    // fields when a row is found.
    return st.Lookup([&](const CSqlStatement& s) { ReadAllColumns(s, row); });
}

bool CBaseT::SelectAllBaseTable(std::vector<tagBaseRow>& rows)
{
    CSqlStatement st(*this, "SELECT " BASE_COLUMNS " FROM T_SYNC_BASE");
    return st.ListRows(rows, ReadAllColumns);
}

bool CBaseT::UpdateBaseTable(const tagBaseRow& row)
{
    const tagItemLines lines{
        .before = "BaseT(77)Base表文件：%s 更新,BaseID：%s, BaseParentID：%s, BaseType：%s ",
        .done = "BaseT(99)Base表文件：%s 更新成功,BaseID：%s, BaseParentID：%s, BaseType：%s ",
    };
    // An id without a row matches nothing, which SQLite does not treat as an error.
    return ChangeRow(*this, "CBaseT::UpdateBaseTable", row,
                     "UPDATE T_SYNC_BASE SET BASE_PARENTID = ?, BASE_NAME = ?, BASE_TYPE = ?, "
                     "BASE_SIZE = ?, BASE_RELPATH = ?, BASE_TIME = ?, BASE_ETAG = ?, "
                     "BASE_FILEVERSION = ? WHERE FILE_ID = ?",
                     lines, row.BASE_PARENTID, row.BASE_NAME, row.BASE_TYPE, row.BASE_SIZE, row.BASE_RELPATH,
                     row.BASE_TIME, row.BASE_ETAG, row.BASE_FILEVERSION, row.FILE_ID);
}

bool CBaseT::DeleteBaseTable(const tagBaseRow& row)
{
    const tagItemLines lines{
        .before = "BaseT(254)Base表文件：%s 删除,BaseID：%s, BaseParentID：%s, BaseType：%s ",
        .failed = "BaseT(275)Base表文件：%s 删除失败,BaseID：%s, BaseParentID：%s, BaseType：%s ",
    };
    return ChangeRow(*this, "CBaseT::DeleteBaseTable", row, "DELETE FROM T_SYNC_BASE WHERE FILE_ID = ?",
                     lines, row.FILE_ID);
}

bool CBaseT::ClearBaseTable()
{
    return ExecuteSql("DELETE FROM T_SYNC_BASE");
}

bool CBaseT::DeleteBaseTableByPathAndName(const tagBaseRow& row)
{
    CSqlStatement st(*this, "DELETE FROM T_SYNC_BASE WHERE BASE_RELPATH = ? AND BASE_NAME = ?");
    // Removes what lies at this place whatever its id, and writes no item lines because it does
    // not go through ChangeRow.
    return st.BindText(1, row.BASE_RELPATH) && st.BindText(2, row.BASE_NAME) && st.Change();
}

bool CBaseT::UpdateBaseTableByPathAndName(const tagBaseRow& row)
{
    const tagItemLines lines{
        .before = "BaseT(113)Base表文件：%s 更新,BaseID：%s, BaseParentID：%s, BaseType：%s ",
        .done = "BaseT(136)Base表文件：%s 更新成功,BaseID：%s, BaseParentID：%s, BaseType：%s ",
    };
    // Path and name are the key here and are not in the SET list, so a move or rename cannot be
    // written this way. FILE_ID is set, and an id already held by a row elsewhere breaks the
    // primary key.
    return ChangeRow(*this, "CBaseT::UpdateBaseTableByPathAndName", row,
                     "UPDATE T_SYNC_BASE SET FILE_ID = ?, BASE_PARENTID = ?, BASE_TYPE = ?, "
                     "BASE_SIZE = ?, BASE_TIME = ?, BASE_ETAG = ?, BASE_FILEVERSION = ? "
                     "WHERE BASE_RELPATH = ? AND BASE_NAME = ?",
                     lines, row.FILE_ID, row.BASE_PARENTID, row.BASE_TYPE, row.BASE_SIZE, row.BASE_TIME,
                     row.BASE_ETAG, row.BASE_FILEVERSION, row.BASE_RELPATH, row.BASE_NAME);
}

bool CBaseT::SelectByPathAndName(tagBaseRow& row)
{
    // The index on these two columns is not unique, so one row per place depends on how callers
    // write, not on the table.
    CSqlStatement st(*this,
                     "SELECT " BASE_COLUMNS " FROM T_SYNC_BASE WHERE BASE_RELPATH = ? AND BASE_NAME = ?");
    if (!st.BindText(1, row.BASE_RELPATH) || !st.BindText(2, row.BASE_NAME))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadAllColumns(s, row); });
}

bool CBaseT::SelectDirsByPathLike(const std::string& path, std::vector<tagBaseRow>& rows)
{
    return ListTypeUnder(*this, "D", path, rows);
}

bool CBaseT::SelectFilesByPathLike(const std::string& path, std::vector<tagBaseRow>& rows)
{
    return ListTypeUnder(*this, "F", path, rows);
}

bool CBaseT::CountByPath(const std::string& path, int& count)
{
    // Folders and files both count, but not the folder's own row, whose BASE_RELPATH is its
    // parent.
    return CountUnder(*this,
                      "SELECT COUNT(BASE_RELPATH) FROM T_SYNC_BASE WHERE BASE_RELPATH >= ?1 "
                      "AND BASE_RELPATH < ?2",
                      path + "/", count);
}
