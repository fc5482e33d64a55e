// CBaseT: the sync base table T_SYNC_BASE, the last state of every item that the engine brought into
// agreement between the disk and the server (one row per item, keyed by its id): the reference of the
// three-way comparison beside the local and remote tables. The comparison and the finished tasks write
// settled items here, the folder-deletion task lists what lay under a folder, and the GUI's facade
// empties it. A base of the user database object, on that object's one connection.
//
// A settled item is written by id when its id has a row, else over the row at its folder path and name
// (which takes the new id), else inserted: one row per id and per place.
#pragma once

#include "Public/inc/Database/IBaseT.h"
#include "Public/inc/Database/SqliteTool.h"

class CBaseT : public IBaseT, public virtual CSqliteTool
{
public:
    // Creates the table and the index of the path-and-name lookups (an older file gains it); true when
    // the table was just created.
    bool CreateTable() override;
    bool InsertBaseTable(const tagBaseRow& row) override;
    // Fills every field; false when the id has no row.
    bool SelectByFileId(tagBaseRow& row) override;
    bool SelectAllBaseTable(std::vector<tagBaseRow>& rows) override;
    // Keyed on FILE_ID.
    bool UpdateBaseTable(const tagBaseRow& row) override;
    bool DeleteBaseTable(const tagBaseRow& row) override;
    bool ClearBaseTable() override;
    bool DeleteBaseTableByPathAndName(const tagBaseRow& row) override;
    ~CBaseT() override = default;
    // Keyed on BASE_RELPATH and BASE_NAME; gives the row found there the record's FILE_ID (fails when
    // another row holds that id).
    bool UpdateBaseTableByPathAndName(const tagBaseRow& row) override;
    // Fills every field, FILE_ID included.
    bool SelectByPathAndName(tagBaseRow& row) override;
    // The folder rows, respectively the file rows, at any depth under the folder path (path + "/"
    // begins their BASE_RELPATH), matched exactly: "%" and "_" in a name are plain characters.
    bool SelectDirsByPathLike(const std::string& path, std::vector<tagBaseRow>& rows) override;
    bool SelectFilesByPathLike(const std::string& path, std::vector<tagBaseRow>& rows) override;
    // The number of rows under the folder path; true when it was counted. A failed count returns false
    // and leaves count alone: were the result always false, a caller could not tell a failed count from
    // an empty folder.
    bool CountByPath(const std::string& path, int& count) override;
};
