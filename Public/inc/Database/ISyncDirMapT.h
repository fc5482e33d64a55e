// ISyncDirMapT: the operations of the sync-folder map table T_SYNC_DIR_MAP, in their fixed order
// (the GUI calls them through this declaration on the user database object).
#pragma once

#include "Public/inc/Database/SyncDirRow.h"

#include <vector>

class ISyncDirMapT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertSyncDirTable(const tagSyncDirRow& row) = 0;
    virtual bool SelectByLocalPath(tagSyncDirRow& row) = 0;
    virtual bool SelectByRemoteId(tagSyncDirRow& row) = 0;
    virtual bool SelectAllBound(std::vector<tagSyncDirRow>& rows) = 0;
    virtual bool UpdateSyncDirTable(const tagSyncDirRow& row) = 0;
    virtual bool DeleteByLocalPath(const tagSyncDirRow& row) = 0;
    virtual bool ClearSyncDirTable() = 0;
    virtual bool SelectAllSyncDirTable(std::vector<tagSyncDirRow>& rows) = 0;
    virtual ~ISyncDirMapT() = default;
    virtual bool SelectByRemoteIdLike(tagSyncDirRow& row) = 0;
    virtual bool DeleteByRemoteId(const tagSyncDirRow& row) = 0;
    virtual bool ResetTokens() = 0;
};
