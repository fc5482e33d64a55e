// CSyncDirT: the table of folder bindings (local folder <-> cloud folder, with the change token of the
// folder's last incremental listing). A base of the user database object; the engine binds, unbinds
// and lists folders through it, the GUI looks bindings up, and the local item table reads the bindings
// to turn stored relative paths into local paths.
#pragma once

#include "Public/inc/Database/ISyncDirMapT.h"
#include "Public/inc/Database/SqliteTool.h"

class CSyncDirT : public ISyncDirMapT, public virtual CSqliteTool
{
public:
    bool CreateTable() override;
    bool InsertSyncDirTable(const tagSyncDirRow& row) override;
    // Lookups fill REMOTE_ID and TOKEN (by LOCAL_PATH) or LOCAL_PATH and TOKEN (by REMOTE_ID); when
    // several rows match, the last one read wins.
    bool SelectByLocalPath(tagSyncDirRow& row) override;
    bool SelectByRemoteId(tagSyncDirRow& row) override;
    // Rows whose REMOTE_ID and LOCAL_PATH are both set.
    bool SelectAllBound(std::vector<tagSyncDirRow>& rows) override;
    bool UpdateSyncDirTable(const tagSyncDirRow& row) override;
    bool DeleteByLocalPath(const tagSyncDirRow& row) override;
    bool ClearSyncDirTable() override;
    bool SelectAllSyncDirTable(std::vector<tagSyncDirRow>& rows) override;
    ~CSyncDirT() override = default;
    // The binding whose REMOTE_ID ends with the row's REMOTE_ID (the whole id included), compared
    // exactly and case-sensitively: 123 finds 123 and 9123, not 1234, and "_" or "%" are plain.
    bool SelectByRemoteIdLike(tagSyncDirRow& row) override;
    bool DeleteByRemoteId(const tagSyncDirRow& row) override;
    // Every token back to "0", so that the next listing of every folder is a full one.
    bool ResetTokens() override;
};
