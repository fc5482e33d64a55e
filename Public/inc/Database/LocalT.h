// CLocalT: the local item table T_SYNC_LOCAL, the engine's record of what the disk holds inside the
// bound sync folders (one row per file or folder; the local side of the three-way state beside the
// remote and base tables). The local scan writes it and runs the delete-flag protocol over it, the
// comparison and the tasks read and settle its rows, and the GUI reads item states through the UI
// database object. A base of the user database object, on that object's one connection.
//
// LOCAL_RELPATH is "/" + the binding's REMOTE_ID + "/" + each sub-folder + "/". Everything "under" a
// binding or a folder is selected with an exact, case-sensitive byte prefix (PathPrefix.h), never with
// a LIKE pattern, so no "%", "_" or "'" in an id or a name can reach the rows of another binding.
#pragma once

#include "Public/inc/Database/ILocalT.h"
#include "Public/inc/Database/SqliteTool.h"

class CLocalT : public ILocalT, public virtual CSqliteTool
{
public:
    // Creates the table or adds the columns an older file lacks (DEL_FLAG, then SHARE_STATUS); the
    // result is that of the last upgrade statement.
    bool CreateTable() override;
    // Writers set DEL_FLAG to 1: the row is confirmed by the running scan.
    bool InsertLocalTable(const tagLocalRow& row) override;
    // Fills FILE_ID to SYNCSTATE (not the name and path it looked up by); false when no row matched.
    bool SelectByPathAndName(tagLocalRow& row) override;
    // Every row, folders before files, each by CATALOG_NUM.
    bool SelectAllLocalTable(std::vector<tagLocalRow>& rows) override;
    // Fill ID to SYNCSTATE from the first matching row; DEL_FLAG and SHARE_STATUS stay.
    bool SelectByFileId(tagLocalRow& row) override;
    bool UpdateLocalTable(const tagLocalRow& row) override;

    // The delete-flag protocol of a scan over the binding `remoteId`: ResetDelFlag marks all its rows
    // as candidates (0), every write during the walk confirms one (1), SetDelFlag confirms them all
    // again when the walk is cut short, and DeleteDelFlag removes those still at 0. Only rows whose
    // LOCAL_RELPATH begins with "/" + remoteId + "/" are touched.
    bool ResetDelFlag(const std::string& remoteId) override;
    bool DeleteDelFlag(const std::string& remoteId) override;
    bool SetDelFlag(const std::string& remoteId) override;
    // Confirms the item `name` of the folder path `folder` and every row below it: a part of the walk
    // that could not be read must not read as deleted.
    bool SetDelFlagItem(const std::string& folder, const std::string& name);

    bool DeleteLocalTable(const tagLocalRow& row) override;
    bool UpdateLocalTableByLocalId(const tagLocalRow& row) override;
    bool ClearLocalTable() override;
    bool SelectFileByMd5(tagLocalRow& row) override;
    ~CLocalT() override = default;
    bool DeleteLocalTableByFileId(const tagLocalRow& row) override;
    // Rows (ID to SYNCSTATE) keyed by LOCAL_RELPATH + LOCAL_NAME.
    bool SelectAllKeyedByPath(std::map<std::string, tagLocalRow>& rows) override;
    // Every row of the given bindings that still exists on disk, keyed by its full local path (a
    // folder's key ends with "/"): the overlay state cache of the GUI. A row belongs to the binding
    // whose "/" + REMOTE_ID + "/" begins its LOCAL_RELPATH; rows of no binding are left out.
    bool SelectAllKeyedByLocalPath(std::map<std::string, tagLocalRow>& rows,
                                   const std::vector<tagSyncDirRow>& bindings) override;
    // Syncing and waiting items become stopped; stopped ones become waiting.
    bool PauseSyncStates() override;
    bool ResumeSyncStates() override;
    bool UpdateShareStatus(tagLocalRow row) override;
    // The number of rows under the folder path (path + "/" begins their LOCAL_RELPATH); true when it
    // was counted. A failed count returns false and leaves count alone: were the result always false,
    // a caller could not tell a failed count from an empty folder.
    bool CountByPath(const std::string& path, int& count) override;
    // The rows (ID to SYNCSTATE) under the folder path, by CATALOG_NUM.
    bool SelectByPathLike(std::vector<tagLocalRow>& rows, const std::string& path) override;
    // Moves every row under the folder path oldPath below newPath, replacing only the leading oldPath,
    // all or nothing.
    bool RenamePath(const std::string& oldPath, const std::string& newPath) override;
    bool RenameItem(const tagLocalRow& row, const std::string& newName, const std::string& newPath) override;
};
