// CDeleteDirTask: a folder deleted in the cloud is deleted locally (a task row of type DDEL), on the
// runner thread, item by item and never wholesale. Only what the last sync recorded under the folder
// (T_SYNC_BASE) goes: a file only while its local digest equals the cloud's and its size and
// modification time are still those the local table recorded with that digest; then the folders that
// are empty by then (a download's temporary file does not count), deepest first, and the folder itself
// when it is empty. Files created or changed
// locally survive with the folders that hold them. Everything removed goes to the Trash. When another
// folder stands at the place in step by now (the cloud renamed one onto the deleted folder's name and
// the comparison merged it into the folder here), only what the deleted folder held (by its id) goes,
// the folder stays, and only the deleted folder's rows and those of what it held are forgotten (the
// cloud's rows of what it held that never came here among them).
#pragma once

#include "engine/Task/Task.h"

#include <string>
#include <vector>

class CUserDB;

class CDeleteDirTask : public CTask
{
public:
    CDeleteDirTask();
    ~CDeleteDirTask() override;

    static CTask* Make();

    // A folder that is gone already ends the task finished with failure reason 4.
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;

private:
    void ClearFoldersFilesVec();
    void PrepareFilesDone();
    void PrepareFoldersDone();
    void GetFoldersFilesFromBase();
    void SelectFilesFromBaseToDel();
    void SelectFoldersFromBaseToDel();
    void ChangeLocalFilesPath();
    void ChangeLocalFoldersPath();
    void SortFolderLocalByCatalogNum();
    // A file that is gone counts as deleted; one changed since its local row was recorded is kept.
    bool DelFile(const tagLocalRow& file);
    // A folder that is gone or not empty counts as done and stays. The engine's temporary files in
    // it do not count, and go first.
    bool DelDir(const std::string& path);
    // A folder that cannot be listed is not empty. The engine's temporary files (plain files) are
    // left out, listed into temps as full paths.
    bool IsEmptyDir(const std::string& path, std::vector<std::string>& temps);
    // Whether another folder stands at the deleted folder's place in step by now (the cloud renamed
    // or moved one onto its name, and the comparison merged it into the folder here).
    bool PlaceTakenByAnotherFolder() const;
    // Keeps, of what the base records under the place, only what the deleted folder held (by its id).
    void KeepOwnItems();
    // The rows of the deleted folder and of what it held, by their ids; the other folder's stay.
    void ForgetOwnRows(bool keptSome);
    // Adds to ids (the deleted folder's and those of what the base records it held) the cloud's rows
    // below the place whose parent is among them, level by level: items the cloud listed in the deleted
    // folder that never came here. Their downloads would find a row and make their folders again.
    void AddOwnListedUnseen(CUserDB& db, std::vector<std::string>& ids) const;

    std::vector<tagBaseRow> m_vecBaseFolders;
    std::vector<tagBaseRow> m_vecBaseFiles;
    std::vector<tagLocalRow> m_vecLocalFolders; // LOCAL_RELPATH: the full local folder path
    std::vector<tagLocalRow> m_vecLocalFiles;   // likewise
    bool m_placeTaken = false;
};

// Orders local rows by their depth below the bound folder.
bool LessCatalogNum(const tagLocalRow& a, const tagLocalRow& b);
