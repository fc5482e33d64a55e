// The user database: opening it with its settings, and the operations on whole folder subtrees.
#include "Public/inc/Database/UserDB.h"

#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/JournalMode.h"
#include "Public/inc/Database/PathPrefix.h"
#include "Public/inc/Database/SqlStatement.h"
#include "Public/inc/Database/Transaction.h"

#include <cstdint>

namespace {

// The path column of each sync table, in the order the subtree operations visit them. Ranges over the
// binary order (PathPrefix.h) select a subtree; a rename keeps the bytes after the old prefix
// (substr over the path as a BLOB counts bytes, whatever the text holds).
struct tagSubtreeStatements
{
    const char* pszDelete; // ?1 prefix, ?2 its upper bound
    const char* pszRename; // ?1 old prefix, ?2 its upper bound, ?3 new prefix, ?4 first byte kept
};

constexpr tagSubtreeStatements kSyncTables[] = {
    {"DELETE FROM T_SYNC_REMOTE WHERE REMOTE_PATH >= ?1 AND REMOTE_PATH < ?2",
     "UPDATE T_SYNC_REMOTE SET REMOTE_PATH = ?3 || CAST(substr(CAST(REMOTE_PATH AS BLOB), ?4) AS TEXT) "
     "WHERE REMOTE_PATH >= ?1 AND REMOTE_PATH < ?2"},
    {"DELETE FROM T_SYNC_LOCAL WHERE LOCAL_RELPATH >= ?1 AND LOCAL_RELPATH < ?2",
     "UPDATE T_SYNC_LOCAL SET LOCAL_RELPATH = ?3 || CAST(substr(CAST(LOCAL_RELPATH AS BLOB), ?4) AS TEXT) "
     "WHERE LOCAL_RELPATH >= ?1 AND LOCAL_RELPATH < ?2"},
    {"DELETE FROM T_SYNC_BASE WHERE BASE_RELPATH >= ?1 AND BASE_RELPATH < ?2",
     "UPDATE T_SYNC_BASE SET BASE_RELPATH = ?3 || CAST(substr(CAST(BASE_RELPATH AS BLOB), ?4) AS TEXT) "
     "WHERE BASE_RELPATH >= ?1 AND BASE_RELPATH < ?2"},
};

bool DeleteSubtree(CSqliteTool& db, const std::string& prefix)
{
    for (const tagSubtreeStatements& table : kSyncTables) {
        if (!ChangeUnder(db, table.pszDelete, prefix))
            return false;
    }
    return true;
}

void StoreDefault(CConfigT& config, const char* name, const char* value)
{
    const tagNameValueRow row{name, value};
    if (!config.InsertConfigTable(row))
        config.UpdateConfigTable(row);
}

} // namespace

bool CUserDB::InitDatabase(const std::string& utf8Path)
{
    static constexpr const char* kLogFile = "Public/inc/Database/UserDB";
    if (!OpenDatabase(utf8Path))
        return false;
    // The settings come before the first write, so that creating a new file is already journalled
    // in the write-ahead log instead of syncing the rollback journal table by table.
    ExecuteSql("PRAGMA cache_size = 8000;");
    ExecuteSql("PRAGMA default_cache_size=8000;");
    ExecuteSql("PRAGMA synchronous = NORMAL;");
    ExecuteSql("PRAGMA auto_vacuum = 0;");
    ExecuteSql("PRAGMA temp_store = MEMORY;");
    ExecuteSql("PRAGMA case_sensitive_like=1;");
    SetWalJournalMode(*this, kLogFile, "CUserDB::InitDatabase");
    CAccountT::CreateTable();
    if (CConfigT::CreateTable()) {
        // Tips are on for a new account; "0" (a user's choice) keeps them off.
        StoreDefault(*this, TIPS_END, "1");
        StoreDefault(*this, TIPS_UPDATE, "0");
    }
    CLocalT::CreateTable();
    CBaseT::CreateTable();
    CRemoteT::CreateTable();
    CTaskT::CreateTable();
    CSyncDirT::CreateTable();
    return true;
}

bool CUserDB::DeleteByPathPrefix(const std::string& prefix)
{
    if (prefix.empty())
        return false;
    CTransaction tx(*this);
    return tx.IsActive() && DeleteSubtree(*this, prefix) && tx.Commit();
}

bool CUserDB::DeleteSyncFolderData(const std::string& remoteId)
{
    if (remoteId.empty())
        return false;
    const std::string prefix = BindingPrefix(remoteId);
    CTransaction tx(*this);
    return tx.IsActive() && DeleteSubtree(*this, prefix) &&
           ChangeUnder(*this, "DELETE FROM T_TASK WHERE REL_DIR >= ?1 AND REL_DIR < ?2", prefix) &&
           tx.Commit();
}

bool CUserDB::RenamePathPrefix(const std::string& oldPrefix, const std::string& newPrefix)
{
    if (oldPrefix.empty())
        return false;
    const std::string upper = PrefixUpperBound(oldPrefix);
    const auto firstKept = static_cast<int64_t>(oldPrefix.size()) + 1;
    CTransaction tx(*this);
    if (!tx.IsActive())
        return false;
    // A row of no id keeps the state of a task queued for that place: the item of the folder renamed
    // there is what stands there now, and the task's state goes to its row.
    CSqlStatement giveWay(*this,
                          "DELETE FROM T_SYNC_LOCAL WHERE ifnull(FILE_ID, '') = '' AND EXISTS ("
                          "SELECT 1 FROM T_SYNC_LOCAL AS moved WHERE moved.LOCAL_RELPATH >= ?1 "
                          "AND moved.LOCAL_RELPATH < ?2 AND moved.LOCAL_NAME = T_SYNC_LOCAL.LOCAL_NAME "
                          "AND ?3 || CAST(substr(CAST(moved.LOCAL_RELPATH AS BLOB), ?4) AS TEXT) = "
                          "T_SYNC_LOCAL.LOCAL_RELPATH)");
    if (!giveWay.BindAll(oldPrefix, upper, newPrefix, firstKept) || !giveWay.Change())
        return false;
    for (const tagSubtreeStatements& table : kSyncTables) {
        CSqlStatement st(*this, table.pszRename);
        if (!st.BindText(1, oldPrefix) || !st.BindText(2, upper) || !st.BindText(3, newPrefix) ||
            !st.BindInt64(4, firstKept) || !st.Change())
            return false; // tx rolls back: no table is left half renamed
    }
    return tx.Commit();
}
