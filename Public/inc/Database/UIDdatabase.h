// CUIDdatabase: the UI database object, the one implementation of IDatabase. The engine creates it at
// start-up beside its four database objects and hands it to the GUI, which uses it for the login
// window, the task lists, settings, bindings, item states and calendar sync runs; the GUI's overlay
// pipe server builds its state cache from GetSyncDirMaps and LoadLocalItemsOfDirs.
//
// Stateless: every operation reaches the engine's process-wide database objects (EngineDatabases()) and
// first checks that the ones it needs exist, returning the result documented for a missing database
// when one does not. Lists and maps are appended to, never emptied first. Texts are UTF-8 (the system
// code page), paths native ("/" separates).
#pragma once

#include "Public/inc/Database/IDatabase.h"

class CUIDdatabase : public IDatabase
{
public:
    // The accounts that signed in, newest login first (T_LOGIN is created or upgraded on the way).
    // False only without the login database.
    bool GetLoginRecords(std::vector<tagLoginRow>& rows) override;
    // The account's stored (enciphered) password, or an empty text; true when the account has a row.
    bool GetAccountPassword(const std::string& account, std::string& password) override;
    // Stores the login (time now, remember flag = password not empty, the account's SYNC_DIR setting)
    // when `saveLogin`, and always the password, each by insert or else update. False without the login
    // or the user database.
    bool SaveLoginAccount(const std::string& account, const std::string& password, bool saveLogin) override;
    // The task lists of the task window: unfinished tasks newest first, each showing its destination
    // (NEW_DIR in REL_DIR) when it has one; the 100 latest finished tasks other than conflicts and the
    // latest failure of up to 100 paths, oldest first. False without the user database or when the
    // query failed (the list is then unchanged): a window that shows the list can then keep what it
    // showed, where a true with nothing appended would read as "no tasks".
    bool GetUnfinishedTasks(std::vector<tagTaskTableRow>& rows) override;
    bool GetFinishedTasks(std::vector<tagTaskTableRow>& rows) override;
    bool GetFailedTasks(std::vector<tagTaskTableRow>& rows) override;
    // A setting of the user database (ConfigKeys.h): the value or an empty text; true when it exists.
    bool GetConfigValue(const std::string& name, std::string& value) override;
    // Stores a setting (insert, else update). False only without the user database.
    bool SetConfigValue(const std::string& name, const std::string& value) override;
    // The cloud id of the item at a local path inside a bound folder (the binding's LOCAL_PATH equals
    // the path or is followed in it by "/"). The bound folder itself gives the binding's REMOTE_ID: that
    // is its cloud id, and T_SYNC_REMOTE, which holds the items under it, has no row for it, so a lookup
    // there would call a synced folder unknown.
    // False, the id untouched, when no binding holds the path; true with an empty id when the item is
    // not in T_SYNC_REMOTE.
    bool GetRemoteIdByLocalPath(const std::string& localPath, std::string& remoteId) override;
    // The 10 latest finished tasks, newest first, each REL_DIR cut to its file name. True unless the
    // user database is missing.
    bool GetRecentTasks(std::vector<tagTaskTableRow>& rows) override;
    // Empties the local, remote, base and task tables and sets every binding's token back to "0", all
    // or nothing in one transaction; the bindings stay.
    bool ClearSyncData() override;
    // Deletes every binding.
    bool ClearSyncDirMap() override;
    // The sync state (TASK_STATE) of the item at a full local path, found through the bindings as
    // GetRemoteIdByLocalPath finds it; 4 (waiting) for an item without a row or outside every bound
    // folder, 7 without the user database.
    int GetItemSyncState(const std::string& localPath) override;
    // Every local item row keyed by its stored folder path and name. Always true.
    bool LoadLocalItems(std::map<std::string, tagLocalRow>& items) override;
    // The local item rows of the given bindings that still exist on disk, keyed by full local path (a
    // folder's key ends with "/"). Read through a read-only connection of its own, so the overlay
    // pipe server sees the last committed state at once instead of waiting for a scan's open batch.
    // Always true.
    bool LoadLocalItemsOfDirs(std::map<std::string, tagLocalRow>& items,
                              const std::vector<tagSyncDirRow>& bindings) override;
    // Every login row under its ACCOUNT. Always true.
    bool GetAllLogins(std::map<std::string, tagLoginRow>& logins) override;
    // Holds a place in the interface; does nothing.
    bool Reserved16(std::string unused) override;
    // The local path of a stored path "/" + REMOTE_ID + "/" + rest: the binding's LOCAL_PATH followed by
    // "/" + rest. Empty when the id is not bound (never a path relative to the file-system root), when
    // the text has no "/" after the id, or without the user database.
    std::string RemoteToLocalPath(const std::string& remotePath) override;
    // The bindings with both a REMOTE_ID and a LOCAL_PATH (T_SYNC_DIR_MAP is created when missing).
    bool GetSyncDirMaps(std::vector<tagSyncDirRow>& bindings) override;
    // Binds a local folder: updates the binding of that LOCAL_PATH when there is one, else inserts one,
    // in one transaction, so a folder never gets a second row. False when the write failed.
    bool SaveSyncDirMap(const std::string& localPath, const std::string& remoteId,
                        const std::string& token) override;
    bool DeleteSyncDirMap(const std::string& localPath) override;
    // Writes the row's SHARE_STATUS to the item with the row's FILE_ID.
    bool SetShareStatus(tagLocalRow row) override;
    // The bindings of every account that signed in on this machine, newest login first, each read from
    // that account's user.db through a read-only connection of its own: the engine's user database
    // object is left as it is, and no file is created or changed. An account whose name is not one
    // plain path component, or whose file cannot be read, is skipped. Always true.
    bool GetAllAccountsSyncDirs(std::vector<tagSyncDirRow>& bindings) override;
    // The stopped, syncing, exception and waiting tasks under the bound folder `root` (a REMOTE_ID); 0
    // when the statement fails, -1 without the user database.
    int GetUnfinishedTaskCount(const std::string& root) override;
    // Deletes, respectively lists (appending, each with ID 0), the calendar sync runs. False without
    // the calendar database.
    bool ClearCalSyncRecords() override;
    bool GetCalSyncRecords(std::vector<tagCalSynRecRow>& rows) override;
    ~CUIDdatabase() override = default;
};
