// The sync base table T_SYNC_BASE: its statements and log lines. Columns are named in every read.
#include "Public/inc/Database/BaseT.h"

#include "Public/inc/Database/PathPrefix.h"
#include "Public/inc/Database/SqlStatement.h"
#include "Public/inc/Database/StorageLog.h"
#include "engine/StringUtil.h"

namespace {

constexpr const char* kLogFile = "Public/inc/Database/BaseT";

// clang-format off
#define BASE_COLUMNS                                                                                         \
    "FILE_ID, BASE_PARENTID, BASE_NAME, BASE_TYPE, BASE_SIZE, BASE_RELPATH, BASE_TIME, BASE_ETAG, "          \
    "BASE_FILEVERSION"
// clang-format on

void ReadAllColumns(const CSqlStatement& st, tagBaseRow& row)
{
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

void LogItem(const char* function, const char* format, const tagBaseRow& row)
{
    StorageLog(EStorageLogLevel::Info, kLogFile, function,
               FormatString(format, row.BASE_NAME.c_str(), row.FILE_ID.c_str(), row.BASE_PARENTID.c_str(),
                            row.BASE_TYPE.c_str()));
}

// The rows of one type under the folder path.
bool ListTypeUnder(CSqliteTool& db, const char* type, const std::string& path, std::vector<tagBaseRow>& rows)
{
    const std::string prefix = path + "/";
    const std::string upper = PrefixUpperBound(prefix);
    CSqlStatement st(db, "SELECT " BASE_COLUMNS " FROM T_SYNC_BASE "
                         "WHERE BASE_RELPATH >= ?1 AND BASE_RELPATH < ?2 AND BASE_TYPE = ?3");
    const std::string typeText = type;
    if (!st.BindText(1, prefix) || !st.BindText(2, upper) || !st.BindText(3, typeText))
        return false;
    return st.List([&](const CSqlStatement& s) {
        tagBaseRow row;
        ReadAllColumns(s, row);
        rows.push_back(row);
    });
}

} // namespace

bool CBaseT::CreateTable()
{
    return ExecuteSql("CREATE TABLE T_SYNC_BASE ( FILE_ID TEXT PRIMARY KEY DEFAULT '', "
                      "BASE_PARENTID TEXT DEFAULT '', BASE_NAME TEXT DEFAULT '', BASE_TYPE TEXT DEFAULT '', "
                      "BASE_SIZE INTEGER, BASE_RELPATH TEXT DEFAULT '', BASE_TIME TEXT DEFAULT '', "
                      "BASE_ETAG TEXT DEFAULT '', BASE_FILEVERSION TEXT DEFAULT '')");
}

bool CBaseT::InsertBaseTable(const tagBaseRow& row)
{
    static constexpr const char* kFunction = "CBaseT::InsertBaseTable";
    LogItem(kFunction, "BaseT(40)Base表文件：%s 插入,BaseID：%s, BaseParentID：%s, BaseType：%s ", row);
    CSqlStatement st(*this, "INSERT INTO T_SYNC_BASE(" BASE_COLUMNS ") VALUES( ?, ? ,? ,? ,? ,? ,? ,?, ?)");
    const bool ok = st.BindText(1, row.FILE_ID) && st.BindText(2, row.BASE_PARENTID) &&
                    st.BindText(3, row.BASE_NAME) && st.BindText(4, row.BASE_TYPE) &&
                    st.BindInt64(5, row.BASE_SIZE) && st.BindText(6, row.BASE_RELPATH) &&
                    st.BindText(7, row.BASE_TIME) && st.BindText(8, row.BASE_ETAG) &&
                    st.BindText(9, row.BASE_FILEVERSION) && st.Change();
    if (ok)
        LogItem(kFunction, "BaseT(63)Base表文件：%s 插入成功,BaseID：%s, BaseParentID：%s, BaseType：%s ",
                row);
    return ok;
}

bool CBaseT::SelectByFileId(tagBaseRow& row)
{
    CSqlStatement st(*this, "SELECT " BASE_COLUMNS " FROM T_SYNC_BASE WHERE FILE_ID = ?");
    if (!st.BindText(1, row.FILE_ID))
        return false;
    return st.Lookup([&](const CSqlStatement& s) { ReadAllColumns(s, row); });
}

bool CBaseT::SelectAllBaseTable(std::vector<tagBaseRow>& rows)
{
    CSqlStatement st(*this, "SELECT " BASE_COLUMNS " FROM T_SYNC_BASE");
    return st.List([&](const CSqlStatement& s) {
        tagBaseRow row;
        ReadAllColumns(s, row);
        rows.push_back(row);
    });
}

bool CBaseT::UpdateBaseTable(const tagBaseRow& row)
{
    static constexpr const char* kFunction = "CBaseT::UpdateBaseTable";
    LogItem(kFunction, "BaseT(77)Base表文件：%s 更新,BaseID：%s, BaseParentID：%s, BaseType：%s ", row);
    CSqlStatement st(*this, "UPDATE T_SYNC_BASE SET BASE_PARENTID = ?, BASE_NAME = ?, BASE_TYPE = ?, "
                            "BASE_SIZE = ?, BASE_RELPATH = ?, BASE_TIME = ?, BASE_ETAG = ?, "
                            "BASE_FILEVERSION = ? WHERE FILE_ID = ?");
    const bool ok = st.BindText(1, row.BASE_PARENTID) && st.BindText(2, row.BASE_NAME) &&
                    st.BindText(3, row.BASE_TYPE) && st.BindInt64(4, row.BASE_SIZE) &&
                    st.BindText(5, row.BASE_RELPATH) && st.BindText(6, row.BASE_TIME) &&
                    st.BindText(7, row.BASE_ETAG) && st.BindText(8, row.BASE_FILEVERSION) &&
                    st.BindText(9, row.FILE_ID) && st.Change();
    if (ok)
        LogItem(kFunction, "BaseT(99)Base表文件：%s 更新成功,BaseID：%s, BaseParentID：%s, BaseType：%s ",
                row);
    return ok;
}

bool CBaseT::DeleteBaseTable(const tagBaseRow& row)
{
    static constexpr const char* kFunction = "CBaseT::DeleteBaseTable";
    LogItem(kFunction, "BaseT(254)Base表文件：%s 删除,BaseID：%s, BaseParentID：%s, BaseType：%s ", row);
    CSqlStatement st(*this, "DELETE FROM T_SYNC_BASE WHERE FILE_ID = ?");
    if (st.BindText(1, row.FILE_ID) && st.Change())
        return true;
    LogItem(kFunction, "BaseT(275)Base表文件：%s 删除失败,BaseID：%s, BaseParentID：%s, BaseType：%s ", row);
    return false;
}

bool CBaseT::ClearBaseTable()
{
    return ExecuteSql("DELETE FROM T_SYNC_BASE");
}

bool CBaseT::DeleteBaseTableByPathAndName(const tagBaseRow& row)
{
    CSqlStatement st(*this, "DELETE FROM T_SYNC_BASE WHERE BASE_RELPATH = ? AND BASE_NAME = ?");
    return st.BindText(1, row.BASE_RELPATH) && st.BindText(2, row.BASE_NAME) && st.Change();
}

bool CBaseT::UpdateBaseTableByPathAndName(const tagBaseRow& row)
{
    static constexpr const char* kFunction = "CBaseT::UpdateBaseTableByPathAndName";
    LogItem(kFunction, "BaseT(113)Base表文件：%s 更新,BaseID：%s, BaseParentID：%s, BaseType：%s ", row);
    CSqlStatement st(*this, "UPDATE T_SYNC_BASE SET FILE_ID = ?, BASE_PARENTID = ?, BASE_TYPE = ?, "
                            "BASE_SIZE = ?, BASE_TIME = ?, BASE_ETAG = ?, BASE_FILEVERSION = ? "
                            "WHERE BASE_RELPATH = ? AND BASE_NAME = ?");
    const bool ok = st.BindText(1, row.FILE_ID) && st.BindText(2, row.BASE_PARENTID) &&
                    st.BindText(3, row.BASE_TYPE) && st.BindInt64(4, row.BASE_SIZE) &&
                    st.BindText(5, row.BASE_TIME) && st.BindText(6, row.BASE_ETAG) &&
                    st.BindText(7, row.BASE_FILEVERSION) && st.BindText(8, row.BASE_RELPATH) &&
                    st.BindText(9, row.BASE_NAME) && st.Change();
    if (ok)
        LogItem(kFunction, "BaseT(136)Base表文件：%s 更新成功,BaseID：%s, BaseParentID：%s, BaseType：%s ",
                row);
    return ok;
}

bool CBaseT::SelectByPathAndName(tagBaseRow& row)
{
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
    const std::string prefix = path + "/";
    const std::string upper = PrefixUpperBound(prefix);
    CSqlStatement st(*this, "SELECT COUNT(BASE_RELPATH) FROM T_SYNC_BASE WHERE BASE_RELPATH >= ?1 "
                            "AND BASE_RELPATH < ?2");
    if (!st.BindText(1, prefix) || !st.BindText(2, upper) || st.Step() != CSqlStatement::EStep::Row)
        return false;
    count = st.Int(0);
    return true;
}
