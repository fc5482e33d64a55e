// The UI database object: the GUI's operations over the engine's database objects.
#include "Public/inc/Database/UIDdatabase.h"

#include "Public/inc/Database/AccountDB.h"
#include "Public/inc/Database/CalDB.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/LoginDB.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/DatabasePath.h"
#include "engine/EngineDatabases.h"
#include "engine/PathUtil.h"
#include "platform/core/TextUtil.h"

#include <ctime>

namespace {

// The local time of a saved login, written so that text order is time order.
std::string LoginTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own buffer; plain localtime returns one shared by the
    // process, which the engine's and the GUI's threads could overwrite for each other.
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give "2024-03". The zero padding
    // keeps text order equal to time order: unpadded, "2024-10" would sort before "2024-9".
    return plat::StrFormat("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", local.tm_year + 1900, local.tm_mon + 1,
                           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Where a local path lies among the bindings: the first binding (table order) whose LOCAL_PATH is the
// path or a folder of it, the path below it in `rest` ("" for the bound folder itself, else "/..."). A
// mere text prefix is not enough: /x/Sync does not hold /x/Sync2/a.txt.
const tagSyncDirRow* FindBinding(const std::vector<tagSyncDirRow>& bindings, std::string localPath,
                                 std::string& rest)
{
    if (localPath.size() > 1 && localPath.back() == '/')
        localPath.pop_back(); // a folder given as the overlay cache keys it
    for (const tagSyncDirRow& binding : bindings) {
        // Trailing slashes are cut from a copy, so "/x/Sync/" and "/x/Sync" compare alike and
        // `rest` begins with its "/" in both cases. A binding of "/" becomes empty and still holds
        // "/a.txt", with `rest` "/a.txt".
        std::string folder = binding.LOCAL_PATH;
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        if (localPath == folder) {
            rest.clear();
            // The result points into the caller's vector, which must therefore outlive it and stay
            // unchanged; the callers keep the bindings in a local variable for this reason.
            return &binding;
        }
        if (localPath.size() > folder.size() && localPath.starts_with(folder) &&
            localPath[folder.size()] == '/') {
            rest = localPath.substr(folder.size());
            return &binding;
        }
    }
    return nullptr;
}

// The stored folder path ("/" + REMOTE_ID + sub-folders + "/") and the name of the item at `rest`
// ("/sub/name") below a binding.
void SplitBelowBinding(const tagSyncDirRow& binding, const std::string& rest, std::string& folder,
                       std::string& name)
{
    // With REMOTE_ID "77", "/a/b.txt" has its last slash at 2 and gives folder "/77/a/" and name
    // "b.txt"; "/b.txt" gives "/77/" and "b.txt". `rest` must not be empty: the callers answer for
    // the bound folder itself before they come here.
    const size_t slash = rest.rfind('/');
    folder = "/" + binding.REMOTE_ID + rest.substr(0, slash + 1);
    name = rest.substr(slash + 1);
}

// Appends `from` last row first, as the task window shows the lists.
void AppendReversed(std::vector<tagTaskTableRow>& from, std::vector<tagTaskTableRow>& to,
                    bool showDestination)
{
    for (auto it = from.rbegin(); it != from.rend(); ++it) {
        // A move from "/77/a.txt" to "/77/b.txt" is listed as "/77/b.txt". The change is made in
        // `from`, which the callers fill only for this call and then drop.
        if (showDestination && !it->NEW_DIR.empty())
            it->REL_DIR = it->NEW_DIR;
        to.push_back(*it);
    }
}

// Selects into a fresh vector because the select appends. Its result is not passed on: with no
// bindings read, a path counts as lying outside every bound folder.
std::vector<tagSyncDirRow> BoundFolders(CSyncDirT& syncDir)
{
    std::vector<tagSyncDirRow> bindings;
    syncDir.SelectAllBound(bindings);
    return bindings;
}

} // namespace

bool CUIDdatabase::GetLoginRecords(std::vector<tagLoginRow>& rows)
{
    CLoginDB* login = EngineDatabases().pLoginDB;
    if (!login)
        return false;
    login->CreateTable();
    login->SelectLoginTable(rows);
    return true;
}

bool CUIDdatabase::GetAccountPassword(const std::string& account, std::string& password)
{
    CAccountDB* accounts = EngineDatabases().pAccountDB;
    if (!accounts)
        return false;
    tagNameValueRow row{account, {}};
    const bool found = accounts->SelectAccountTable(row);
    // An account without a row empties the caller's text, so a password fetched earlier for
    // another account does not stay in it. Without the account database the text is left
    // untouched.
    password = found ? row.strValue : std::string();
    return found;
}

bool CUIDdatabase::SaveLoginAccount(const std::string& account, const std::string& password, bool saveLogin)
{
    const tagEngineDatabases& dbs = EngineDatabases();
    // The user database is required because the SYNC_DIR setting stored with the login is read
    // from it. The account database is checked only further down: without it the login is still
    // saved and the result is still true.
    if (!dbs.pLoginDB || !dbs.pUserDB)
        return false;
    tagLoginRow login;
    login.ACCOUNT = account;
    login.LOGIN_TIME = LoginTimeNow();
    login.REM_PSW = password.empty() ? 0 : 1;
    GetConfigValue(SYNC_DIR, login.SYNC_DIR);
    // The insert is tried first and its failure taken as the sign that the account already has a
    // row, which is then updated. With `saveLogin` false neither runs, so an existing login row
    // keeps its old time and remember flag.
    if (saveLogin && !dbs.pLoginDB->InsertLoginTable(login))
        dbs.pLoginDB->UpdateLoginTable(login);
    if (dbs.pAccountDB) {
        const tagNameValueRow secret{account, password};
        if (!dbs.pAccountDB->InsertAccountTable(secret))
            dbs.pAccountDB->UpdateAccountTable(secret);
    }
    return true;
}

bool CUIDdatabase::GetUnfinishedTasks(std::vector<tagTaskTableRow>& rows)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    std::vector<tagTaskTableRow> tasks;
    if (!user->SelectUnfinishedTasksWithLocal(tasks))
        return false; // not "no tasks": the caller keeps the list it has
    // The query orders by ID, so reversing it puts the task queued last on top. Rows reach the
    // caller's list only after the whole query has succeeded.
    AppendReversed(tasks, rows, true);
    return true;
}

bool CUIDdatabase::GetFinishedTasks(std::vector<tagTaskTableRow>& rows)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    std::vector<tagTaskTableRow> tasks;
    if (!user->SelectFinishedTasks(tasks))
        return false;
    // The query gives the latest 100, newest first; reversing them puts the oldest of those 100 on
    // top. A finished move keeps showing its old path, as NEW_DIR is not put in its place.
    AppendReversed(tasks, rows, false);
    return true;
}

bool CUIDdatabase::GetFailedTasks(std::vector<tagTaskTableRow>& rows)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    std::vector<tagTaskTableRow> tasks;
    if (!user->SelectFailedTasks(tasks))
        return false;
    AppendReversed(tasks, rows, false);
    return true;
}

bool CUIDdatabase::GetConfigValue(const std::string& name, std::string& value)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    tagNameValueRow row{name, {}};
    const bool found = user->SelectConfigTable(row);
    value = found ? row.strValue : std::string();
    return found;
}

bool CUIDdatabase::SetConfigValue(const std::string& name, const std::string& value)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    const tagNameValueRow row{name, value};
    if (!user->InsertConfigTable(row))
        user->UpdateConfigTable(row);
    return true;
}

bool CUIDdatabase::GetRemoteIdByLocalPath(const std::string& localPath, std::string& remoteId)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    // Held in a variable rather than passed straight on, since `binding` points into it until the
    // end of the method.
    const std::vector<tagSyncDirRow> bindings = BoundFolders(*user);
    std::string rest;
    const tagSyncDirRow* binding = FindBinding(bindings, localPath, rest);
    if (!binding)
        return false;
    if (rest.empty()) {
        // The bound folder has no row of its own in T_SYNC_REMOTE; its cloud id is the binding's.
        remoteId = binding->REMOTE_ID;
        return true;
    }
    tagRemoteRow item;
    SplitBelowBinding(*binding, rest, item.REMOTE_PATH, item.REMOTE_NAME);
    // CUserDB inherits several table classes; the reference to the CRemoteT base settles that the
    // lookup runs on the remote table.
    CRemoteT& remote = *user;
    remoteId = remote.SelectByNameAndPath(item) ? item.REMOTE_ID : std::string();
    return true;
}

bool CUIDdatabase::GetRecentTasks(std::vector<tagTaskTableRow>& rows)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    CTaskT& task = *user;
    task.CreateTable();
    std::vector<tagTaskTableRow> tasks;
    // The result is not a sign of failure, as it is also false when no finished task exists; an
    // empty list is a valid answer here. The rows stay newest first, unlike those of the other
    // task lists.
    task.SelectRecentTasks(tasks);
    for (tagTaskTableRow& row : tasks) {
        row.REL_DIR = GetFileName(row.REL_DIR, true);
        rows.push_back(row);
    }
    return true;
}

bool CUIDdatabase::ClearSyncData()
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    // One transaction: a failure part-way must not leave, say, the base emptied beside a full local
    // table, which the next comparison would read as items deleted on one side.
    CTransaction tx(*user);
    // The chain stops at the first step that fails, Commit is then not reached, and `tx` rolls
    // everything back as it goes out of scope. IsActive comes first because without an open
    // transaction each clear would take effect on its own.
    return tx.IsActive() && user->ClearLocalTable() && user->ClearRemoteTable() && user->ClearBaseTable() &&
           user->ClearTaskTable() && user->ResetTokens() && tx.Commit();
}

bool CUIDdatabase::ClearSyncDirMap()
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    user->ClearSyncDirTable();
    return true;
}

int CUIDdatabase::GetItemSyncState(const std::string& localPath)
{
    CUserDB* user = EngineDatabases().pUserDB;
    // 7 lies outside the TASK_STATE scale, so the caller can tell a missing database from a real
    // state.
    if (!user)
        return 7;
    const std::vector<tagSyncDirRow> bindings = BoundFolders(*user);
    std::string rest;
    const tagSyncDirRow* binding = FindBinding(bindings, localPath, rest);
    tagLocalRow item; // SYNCSTATE 4, waiting, as for an item the engine has not recorded yet
    if (!binding || rest.empty())
        return item.SYNCSTATE;
    SplitBelowBinding(*binding, rest, item.LOCAL_RELPATH, item.LOCAL_NAME);
    CLocalT& local = *user;
    // The result is not needed: when no row matches, SYNCSTATE keeps the 4 it was created with.
    local.SelectByPathAndName(item);
    return item.SYNCSTATE;
}

bool CUIDdatabase::LoadLocalItems(std::map<std::string, tagLocalRow>& items)
{
    if (CUserDB* user = EngineDatabases().pUserDB)
        user->SelectAllKeyedByPath(items);
    return true;
}

bool CUIDdatabase::LoadLocalItemsOfDirs(std::map<std::string, tagLocalRow>& items,
                                        const std::vector<tagSyncDirRow>& bindings)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return true;
    const std::string file = user->GetFileName();
    CLocalT reader;
    // When the file name is empty or the read-only open fails, the shared connection below does
    // the reading; the items still load, but the call may then have to wait for a batch open on
    // that connection.
    if (!file.empty() && reader.OpenDatabaseReadOnly(file)) {
        reader.SelectAllKeyedByLocalPath(items, bindings);
        return true;
    }
    user->SelectAllKeyedByLocalPath(items, bindings);
    return true;
}

bool CUIDdatabase::GetAllLogins(std::map<std::string, tagLoginRow>& logins)
{
    if (CLoginDB* login = EngineDatabases().pLoginDB)
        login->SelectAllLoginTable(logins);
    return true;
}

bool CUIDdatabase::Reserved16(std::string /*unused*/)
{
    return false;
}

std::string CUIDdatabase::RemoteToLocalPath(const std::string& remotePath)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user || remotePath.empty())
        return {};
    // The search starts at 1 to pass over the leading slash. In "/77/a/b.txt" it finds 3, so the
    // id is "77" and "/a/b.txt" is put behind LOCAL_PATH: "/home/u/Sync" gives
    // "/home/u/Sync/a/b.txt". A slash at 1, as in "//a", would mean an empty id.
    const size_t slash = remotePath.find('/', 1);
    if (slash == std::string::npos || slash == 1)
        return {};
    tagSyncDirRow binding;
    binding.REMOTE_ID = remotePath.substr(1, slash - 1);
    CSyncDirT& syncDir = *user;
    if (!syncDir.SelectByRemoteId(binding) || binding.LOCAL_PATH.empty())
        return {};
    return binding.LOCAL_PATH + remotePath.substr(slash);
}

bool CUIDdatabase::GetSyncDirMaps(std::vector<tagSyncDirRow>& bindings)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    CSyncDirT& syncDir = *user;
    syncDir.CreateTable();
    syncDir.SelectAllBound(bindings);
    return true;
}

bool CUIDdatabase::SaveSyncDirMap(const std::string& localPath, const std::string& remoteId,
                                  const std::string& token)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    CSyncDirT& syncDir = *user;
    tagSyncDirRow row;
    row.REMOTE_ID = remoteId;
    row.LOCAL_PATH = localPath;
    row.TOKEN = token;
    // T_SYNC_DIR_MAP has no key on LOCAL_PATH, so an insert never fails on an existing folder: look the
    // folder up first, inside the transaction so no other thread binds it in between.
    CTransaction tx(*user);
    if (!tx.IsActive())
        return false;
    tagSyncDirRow existing;
    existing.LOCAL_PATH = localPath;
    // `existing` serves only to find out whether the folder is bound; what the lookup reads into
    // it is dropped, and `row` carries the new id and token in both cases. A failed write skips
    // Commit, so `tx` rolls back on return.
    const bool written = syncDir.SelectByLocalPath(existing) ? syncDir.UpdateSyncDirTable(row)
                                                             : syncDir.InsertSyncDirTable(row);
    return written && tx.Commit();
}

bool CUIDdatabase::DeleteSyncDirMap(const std::string& localPath)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    tagSyncDirRow row;
    row.LOCAL_PATH = localPath;
    user->DeleteByLocalPath(row);
    return true;
}

bool CUIDdatabase::SetShareStatus(tagLocalRow row)
{
    CUserDB* user = EngineDatabases().pUserDB;
    if (!user)
        return false;
    user->UpdateShareStatus(std::move(row));
    return true;
}

bool CUIDdatabase::GetAllAccountsSyncDirs(std::vector<tagSyncDirRow>& bindings)
{
    std::vector<tagLoginRow> logins;
    if (CLoginDB* login = EngineDatabases().pLoginDB)
        login->SelectLoginTable(logins);
    for (const tagLoginRow& login : logins) {
        const std::string path = UserDBPath(login.ACCOUNT);
        // A new reader for each account, so its connection ends with the round and the next
        // account's file is opened on an unused object. An account that is skipped does not end
        // the loop, and the bindings gathered so far stay in the list.
        CSyncDirT reader;
        if (path.empty() || !reader.OpenDatabaseReadOnly(path))
            continue;
        reader.SelectAllBound(bindings);
    }
    return true;
}

int CUIDdatabase::GetUnfinishedTaskCount(const std::string& root)
{
    CUserDB* user = EngineDatabases().pUserDB;
    // -1 cannot be a count, so the caller can tell a missing database from a folder with no tasks
    // left.
    if (!user)
        return -1;
    return user->CountUnfinishedTasks(root);
}

bool CUIDdatabase::ClearCalSyncRecords()
{
    CCalDB* cal = EngineDatabases().pCalDB;
    if (!cal)
        return false;
    cal->ClearCalSynRecTable();
    return true;
}

bool CUIDdatabase::GetCalSyncRecords(std::vector<tagCalSynRecRow>& rows)
{
    CCalDB* cal = EngineDatabases().pCalDB;
    if (!cal)
        return false;
    // True says that the calendar database exists, not that runs were found: a table without rows
    // leaves the caller's list as it was.
    cal->SelectCalSynRecTable(rows);
    return true;
}
