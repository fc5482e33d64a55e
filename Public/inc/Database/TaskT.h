// CTaskT: the task table T_TASK, one row per sync task from the moment it is queued until the user
// clears the history. The engine's command thread queues rows and asks about earlier tasks of a path,
// the task runner loads, pauses, resumes and finishes them, the tasks update their rows as they run,
// and the GUI lists them for the task window through the UI database object. A base of the user
// database object, on that object's one connection, which the engine's and the GUI's threads share.
//
// Reads fill only the fields they name; the caller's other fields keep their values. "Full" reads fill
// ID to TRYTIMES (columns 0 to 15), "short" reads ID to END_TIME (0 to 12). Lists append.
#pragma once

#include "Public/inc/Database/ITaskT.h"
#include "Public/inc/Database/SqliteTool.h"

class CTaskT : public ITaskT, public virtual CSqliteTool
{
public:
    // Creates the table or adds SYS_FAIL_REASON to an older one; the result is the upgrade's.
    bool CreateTable() override;
    // Inserts the row and sets its ID to the new row's id, taken from the insert itself, so that a
    // concurrent insert by another thread never hands this caller that other task's id.
    bool InsertTaskTable(tagTaskTableRow& row) override;
    // Full read plus SYS_FAIL_REASON; the last matching row wins.
    bool SelectTaskByRelDir(tagTaskTableRow& row) override;
    // Every row, full; true when the walk ran to its end.
    bool SelectAllTaskTable(std::vector<tagTaskTableRow>& rows) override;
    // Every column of the row with that ID.
    bool UpdateTaskTable(const tagTaskTableRow& row) override;
    // Every task not finished, by BEGIN_TIME: ID, REL_DIR, NEW_DIR, sizes, TYPE, times and STATE.
    bool SelectUnfinishedTasks(std::vector<tagTaskTableRow>& rows) override;
    // The 100 latest finished tasks other than conflicts, newest first, read as SelectUnfinishedTasks.
    bool SelectFinishedTasks(std::vector<tagTaskTableRow>& rows) override;
    // The tasks in the template's STATE, by BEGIN_TIME; each is read (full) into the template and a
    // copy appended, so the template ends holding the last one.
    bool SelectTasksByState(std::vector<tagTaskTableRow>& rows, tagTaskTableRow& templ) override;
    bool SelectTaskByTaskId(tagTaskTableRow& row) override;
    // The tasks neither finished nor failed, by ID, every column, with CATALOG_NUM and LOCAL_TYPE of the
    // item's local row (0 and empty when it has none).
    bool SelectUnfinishedTasksWithLocal(std::vector<tagTaskTableRow>& rows) override;
    // The 10 latest finished tasks, conflicts included, newest first: REL_DIR, sizes, TYPE and times.
    // True when at least one came.
    bool SelectRecentTasks(std::vector<tagTaskTableRow>& rows) override;
    // Every unfinished task of the row's REL_DIR becomes finished, but for a creation or upload queued
    // after the row (its ID known): that is of an item made at the place again.
    bool FinishTasksByRelDir(const tagTaskTableRow& row) override;
    // Waiting tasks become stopped (sync paused).
    bool StopWaitingTasks() override;
    bool ClearTaskTable() override;
    // The tasks stopped, syncing, in exception or waiting under the bound folder `root` (their REL_DIR
    // begins with "/" + root + "/", matched exactly); 0 when the statement fails.
    int CountUnfinishedTasks(const std::string& root) override;
    // The largest ID in the table (0 when empty) into the row's ID.
    bool SelectMaxTaskId(tagTaskTableRow& row) override;
    ~CTaskT() override = default;
    // The latest failure of each REL_DIR, the 100 latest, newest first: as SelectUnfinishedTasks plus
    // SYS_FAIL_REASON and FILE_ID, all taken from that latest failure.
    bool SelectFailedTasks(std::vector<tagTaskTableRow>& rows) override;
    // The latest END_TIME of a finished download (whole or incremental) or folder deletion of the row's
    // own REL_DIR into the row's END_TIME (0 when none). An upload of a path that such a task finished
    // less than 3 s ago is dropped by the engine, so tasks of other paths must never count here.
    bool SelectLastEndTime(tagTaskTableRow& row) override;
    // The latest END_TIME of a finished task of the row's own REL_DIR and TYPE into the row's END_TIME
    // (0 when none).
    bool SelectLastEndTimeOfType(tagTaskTableRow& row);
    // A live task (stopped, syncing, exception or waiting) of the row's REL_DIR; short read.
    bool SelectLiveTaskByRelDir(tagTaskTableRow& row) override;
    bool DeleteFinishedTasks() override;
    bool DeleteFailedTasks() override;
    bool DeleteTaskById(const tagTaskTableRow& row) override;
    // The latest rename or move (here or on the cloud; never another kind, whose NEW_DIR may name its
    // own place) whose destination is the row's NEW_DIR; full.
    bool SelectTaskByNewDir(tagTaskTableRow& row) override;
    // Stopped tasks become waiting (sync resumed).
    bool WaitStoppedTasks() override;

    // A live task of the row's FILE_ID and TYPE; short read.
    bool SelectLiveTaskByFileIdAndType(tagTaskTableRow& row);
    // A live or failed task of the row's REL_DIR and TYPE; short read.
    bool SelectTaskByRelDirAndType(tagTaskTableRow& row);
    // A live cloud-side file rename or move of the row's FILE_ID whose destination is the row's NEW_DIR;
    // short read.
    bool SelectLiveFileMoveTo(tagTaskTableRow& row);
    // A live cloud-side file rename or move of any item whose destination is the row's NEW_DIR; short
    // read.
    bool SelectAnyLiveFileMoveTo(tagTaskTableRow& row);
    // A live cloud-side rename or move (file or folder) of the row's FILE_ID away from the row's REL_DIR;
    // short read.
    bool SelectLiveMoveAwayOf(tagTaskTableRow& row);
    // A live cloud-side file rename or move of the row's FILE_ID, from wherever; short read.
    bool SelectLiveFileMoveOf(tagTaskTableRow& row);
    // A live cloud-side folder rename or move of the row's FILE_ID, from wherever; short read.
    bool SelectLiveFolderMoveOf(tagTaskTableRow& row);
    // A live cloud-side folder rename or move whose destination is the row's NEW_DIR; short read.
    bool SelectLiveFolderMoveTo(tagTaskTableRow& row);
    // A live cloud-side folder rename or move (of whichever folder) away from the row's REL_DIR; short
    // read.
    bool SelectLiveFolderMoveFrom(tagTaskTableRow& row);
    // The latest finished local folder rename or move (a cloud change carried out here) whose source is
    // the row's REL_DIR; full read.
    bool SelectFinishedFolderMoveFrom(tagTaskTableRow& row);
};
