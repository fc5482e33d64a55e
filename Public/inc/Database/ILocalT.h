// ILocalT: the operations of the local item table T_SYNC_LOCAL, in their fixed order (the GUI calls
// SelectByFileId through this declaration on the user database object).
#pragma once

#include "Public/inc/Database/LocalRow.h"
#include "Public/inc/Database/SyncDirRow.h"

#include <map>
#include <string>
#include <vector>

// Separates users of the local item table from the SQL that serves them: a caller holds this type
// and the virtual calls land in CLocalT. Single-row lookups take one mutable row that carries the
// key in and the found columns out, and the bool says whether a row was read. Declaration order
// sets the vtable slots, so binaries that share such an object must be built with the same order.
class ILocalT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertLocalTable(const tagLocalRow& row) = 0;
    virtual bool SelectByPathAndName(tagLocalRow& row) = 0;
    virtual bool SelectAllLocalTable(std::vector<tagLocalRow>& rows) = 0;
    virtual bool SelectByFileId(tagLocalRow& row) = 0;
    virtual bool UpdateLocalTable(const tagLocalRow& row) = 0;
    virtual bool ResetDelFlag(const std::string& remoteId) = 0;
    virtual bool DeleteDelFlag(const std::string& remoteId) = 0;
    virtual bool DeleteLocalTable(const tagLocalRow& row) = 0;
    virtual bool UpdateLocalTableByLocalId(const tagLocalRow& row) = 0;
    virtual bool ClearLocalTable() = 0;
    virtual bool SelectFileByMd5(tagLocalRow& row) = 0;
    virtual ~ILocalT() = default;
    virtual bool SetDelFlag(const std::string& remoteId) = 0;
    virtual bool DeleteLocalTableByFileId(const tagLocalRow& row) = 0;
    virtual bool SelectAllKeyedByPath(std::map<std::string, tagLocalRow>& rows) = 0;
    virtual bool SelectAllKeyedByLocalPath(std::map<std::string, tagLocalRow>& rows,
                                           const std::vector<tagSyncDirRow>& bindings) = 0;
    virtual bool PauseSyncStates() = 0;
    virtual bool ResumeSyncStates() = 0;
    virtual bool UpdateShareStatus(tagLocalRow row) = 0;
    virtual bool CountByPath(const std::string& path, int& count) = 0;
    virtual bool SelectByPathLike(std::vector<tagLocalRow>& rows, const std::string& path) = 0;
    virtual bool RenamePath(const std::string& oldPath, const std::string& newPath) = 0;
    // `row` supplies the old LOCAL_NAME and LOCAL_RELPATH as the key; newPath is the folder path
    // with its trailing "/", not the full path of the item.
    virtual bool RenameItem(const tagLocalRow& row, const std::string& newName,
                            const std::string& newPath) = 0;
};
