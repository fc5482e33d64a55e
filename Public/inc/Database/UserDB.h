// CUserDB: the user database "user.db" of one account, the sync engine's state: bindings, what the disk
// and the server hold, the agreed base, the task queue, settings and (from older files) passwords, all
// on one connection. The engine creates the object at start-up (CDatabaseFactory), opens the signed-in
// account's file with the user environment and closes it when that ends; its threads and the GUI's
// calls (directly on the tables, or through the UI database object) share the object.
//
// The order of the bases is an interface with the GUI, which calls the tables of this object through
// their declarations: do not reorder them.
#pragma once

#include "Public/inc/Database/AccountT.h"
#include "Public/inc/Database/BaseT.h"
#include "Public/inc/Database/ConfigT.h"
#include "Public/inc/Database/LocalT.h"
#include "Public/inc/Database/RemoteT.h"
#include "Public/inc/Database/SyncDirT.h"
#include "Public/inc/Database/TaskT.h"

#include <string>

class CUserDB : public CAccountT,
                public CConfigT,
                public CRemoteT,
                public CLocalT,
                public CBaseT,
                public CTaskT,
                public CSyncDirT
{
public:
    ~CUserDB() override = default;

    // Opens the object on the file (UTF-8 name), creating it when missing; a connection already open is
    // closed first (when it cannot be, false and the object stays on it). Then: the connection's
    // settings, the write-ahead log with a checkpoint, T_ACCOUNT and T_CONFIG with the defaults
    // TIPS_END "1" (tips on) and TIPS_UPDATE "0" when T_CONFIG was just created, and the sync tables, each created
    // or upgraded (an old file gains the columns it lacks and keeps its rows). False only when closing
    // or opening fails.
    //
    // synchronous is NORMAL: under WAL that never corrupts the file on a power loss (OFF can), at worst
    // the last commits are lost and the next scan finds their items again; FULL would sync every
    // commit, and the scan and the tasks commit often.
    bool InitDatabase(const std::string& utf8Path);

    // The three operations below take folder paths as the tables store them ("/" + REMOTE_ID + "/" +
    // sub-folders + "/") and reach exactly the rows whose path begins with the given bytes: the prefix
    // is bound, never written into a statement, so "'", "%", "_" or ":" in a name and any length are
    // safe. Each runs in one transaction (nesting into the caller's): all tables or none. False when the
    // prefix is empty or a statement fails.

    // Deletes the rows under the prefix from T_SYNC_REMOTE, T_SYNC_LOCAL and T_SYNC_BASE; a finished
    // folder deletion passes the folder's path with its trailing "/".
    bool DeleteByPathPrefix(const std::string& prefix);
    // Deletes everything of the binding `remoteId`: its rows in the three sync tables and its tasks
    // (those under "/" + remoteId + "/", so a binding whose id merely begins with remoteId keeps
    // its own).
    bool DeleteSyncFolderData(const std::string& remoteId);
    // Moves the rows under oldPrefix to newPrefix in T_SYNC_REMOTE, T_SYNC_LOCAL and T_SYNC_BASE:
    // only the leading oldPrefix of each path is replaced. T_TASK is not touched. A local row of no id
    // where a moved row lands (the sync state of a task queued at the new place, of an item the cloud
    // does not know yet) gives way to it; a row of an item that would collide with one already at the
    // new place fails the whole rename.
    bool RenamePathPrefix(const std::string& oldPrefix, const std::string& newPrefix);
};
