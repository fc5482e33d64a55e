// CRemoteT: the remote item table T_SYNC_REMOTE, the engine's record of what the server holds inside
// the bound sync folders (one row per listed file or folder, tombstoned ones included; the server side
// of the three-way state beside the local and base tables). The remote listing writes it and runs the
// delete-flag protocol over it, the comparison and the tasks read and settle its rows, and the GUI
// looks items up through the user database object. A base of the user database object, on that
// object's one connection.
//
// REMOTE_PATH is "/" + the binding's REMOTE_ID + "/" + each sub-folder + "/". Everything "under" a
// binding or a folder is selected with an exact, case-sensitive byte prefix (PathPrefix.h), never with
// a LIKE pattern: the delete-flag cleanup deletes rows and the engine removes their download copies, so
// no "%", "_" or "'" in an id may reach the rows of another binding.
#pragma once

#include "Public/inc/Database/IRemoteT.h"
#include "Public/inc/Database/SqliteTool.h"

class CRemoteT : public IRemoteT, public virtual CSqliteTool
{
public:
    // Creates the table or adds TOMBSTONED to an older one, and the index of the path-and-name lookups;
    // always true.
    bool CreateTable() override;
    // A new row is confirmed (DEL_FLAG 1); an existing REMOTE_ID fails (the caller then updates).
    bool InsertRemoteTable(const tagRemoteRow& row) override;
    // Fills every field but REMOTE_ID; false when no row matched.
    bool SelectByRemoteId(tagRemoteRow& row) override;
    bool SelectAllRemoteTable(std::vector<tagRemoteRow>& rows) override;
    // Keyed on REMOTE_ID; confirms the row (DEL_FLAG 1).
    bool UpdateRemoteTable(const tagRemoteRow& row) override;
    // The live item (TOMBSTONED "0") of that name in that folder; fills every field but the two keys.
    bool SelectByNameAndPath(tagRemoteRow& row) override;
    bool DeleteRemoteTable(const tagRemoteRow& row) override;
    bool ClearRemoteTable() override;
    bool SelectByMd5(tagRemoteRow& row) override;
    ~CRemoteT() override = default;
    // Keyed on folder path and name; gives the row found there the record's REMOTE_ID.
    bool UpdateRemoteTableByPathAndName(const tagRemoteRow& row) override;
    // Deletes the row only when its etag is older, compared as numbers (as text "9" would sort after
    // "10" and the newer row would go).
    bool DeleteRemoteTableByIdAndEtag(const tagRemoteRow& row) override;
    // Deletes the row only when its tombstone state equals the record's.
    bool DeleteRemoteTableByIdAndTombstoned(const tagRemoteRow& row) override;

    // The delete-flag protocol of a full listing of the binding `remoteId`: ResetDelFlag marks all its
    // rows as candidates (0), every insert or update during the listing confirms one (1), SetDelFlag
    // confirms them all again when the listing fails, SelectDelFlagByPath lists those still at 0 (the
    // engine removes their download copies) and DeleteDelFlag deletes them. Only rows whose REMOTE_PATH
    // begins with "/" + remoteId + "/" are touched.
    bool ResetDelFlag(const std::string& remoteId) override;
    bool SetDelFlag(const std::string& remoteId) override;
    bool DeleteDelFlag(const std::string& remoteId) override;
    // The live rows (TOMBSTONED "0") under the folder path (path + "/" begins their REMOTE_PATH).
    bool SelectByPathLike(std::vector<tagRemoteRow>& rows, const std::string& path) override;
    bool SelectDelFlagByPath(const std::string& remoteId, std::vector<tagRemoteRow>& rows) override;
    // Confirms the row of the item and every row below it (row: REMOTE_ID, REMOTE_PATH and REMOTE_NAME),
    // for a listed item that is not stored but must not read as deleted.
    bool SetDelFlagItem(const tagRemoteRow& row);
    // Every row under the folder path (path + "/" begins their REMOTE_PATH), tombstoned ones too.
    bool SelectAllUnder(std::vector<tagRemoteRow>& rows, const std::string& path);
    // Every row directly in the folder of that id, wherever it is listed, tombstoned ones too. No index
    // serves the parent: a scan of the table, for the rare look-ups by a folder's id.
    bool SelectChildren(std::vector<tagRemoteRow>& rows, const std::string& parentId);

    // 1 when the id has a row, else 0 (also when the statement fails).
    int IsRemoteIdExist(const std::string& remoteId);
};
