// CTask: the base of every task class. A task carries one row of T_TASK and the code that carries it
// out. The runner (CRunTask) creates it for a row and queues it (CTaskQueue); uploads and downloads then
// run as jobs of the thread pool (FTLPool) and report through their own members (IsRunSuccess ...);
// every other kind runs on the runner thread in WaitUntilDone, one at a time while the pool is idle,
// and reports through the process-wide run flags and records below.
//
// The static operations are shared by the runner, the pool jobs, the task classes and the command
// thread: committing a finished task into the three sync tables and T_TASK, the item's sync state that
// the overlay icons show, and the mapping of stored relative paths ("/" + bound REMOTE_ID + "/" + the
// path below the bound folder) to local paths and parent ids.
#pragma once

#include "Public/inc/Database/BaseRow.h"
#include "Public/inc/Database/LocalRow.h"
#include "Public/inc/Database/RemoteRow.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "engine/Task/RunFlag.h"
#include "engine/TaskFailDetail.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

// An item as it stands after a successful task; CommitTask applies it.
struct tagTaskResult
{
    std::string strFileId;   // the item's id on the server
    std::string strParentId; // the id of its folder
    std::string strName;
    std::string strFolderPath; // relative, ending in "/"
    std::string strEtag;
    std::string strFileVersion;
    std::string strModifyTime; // as GetFileModifyTime gives it
    std::string strMd5;        // 32 hexadecimal characters
    int64_t nSize = 0;         // -1: take the size of the local file
    // The task has settled the item's rows itself (it left the item where it was and queued what
    // follows): there is nothing to commit.
    bool bSettled = false;

    bool operator==(const tagTaskResult&) const = default;
};

// The name of a TASK_TYPE as the logs write it ("UPLOAD", ...); "UNKNOWN" outside the scale.
const char* TaskTypeName(int type);

class CTask
{
public:
    CTask();
    virtual ~CTask();
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;

    // The operations the runner and the pool drive a task through, in their fixed order.
    virtual bool PrepareRun() { return true; }
    // Starts the work; the result is not used.
    virtual bool Run() = 0;
    virtual bool Stop() { return true; }
    virtual bool Pause() { return true; }
    virtual bool Resume() { return true; }
    // Runs a runner-thread task to its end state (start true) or only waits for it (false).
    virtual void WaitUntilDone(bool start);
    // Whether the last start went past PrepareRun into Run: a task its check turned back did nothing.
    bool PassedCheck() const { return m_bPassedCheck; }
    virtual void SetTaskRow(const tagTaskTableRow& row);
    virtual void GetTaskResult(tagTaskResult& result);
    virtual void GetJobResult(tagTaskResult& result);
    virtual void QueryProcess() {}
    virtual bool IsRunSuccess() { return true; }
    virtual bool IsRunSuspend() { return true; }
    virtual bool IsRunFinished() { return true; }
    virtual void InitServerRspMember() {}
    // Clears a pool task's own run flags before it is queued again.
    virtual void ResetRunFlags() {}
    // Whether the last try failed only because the item's folder is not on the cloud yet (its id is
    // unknown): such a try need not count while the engine is still to make that folder.
    virtual bool WaitsForFolder() const { return false; }
    // Whether the engine is still to make the cloud folder of the item at relDir: its creation, or a
    // rename or move from here of it or of a folder above it, waits in the queue or runs. These run on
    // the runner's thread in the queue's order, so a task queued again now runs after it.
    static bool FolderBeingMade(const std::string& relDir);
    // Whether the cloud creation of the folder holding relDir was given up for good.
    static bool FolderCreationGivenUp(const std::string& relDir);

    tagTaskTableRow GetTaskRow() const;
    TaskFailDetail GetTaskFailDetail() const;
    // Counts a failed try, counted toward the task's tries or not: the number of failures in a row,
    // which sets the pause before the next try (CRetryWait).
    int NoteFailure() { return ++m_nFailures; }
    void ResetTaskFailDetail() { m_failDetail.ReSet(); }
    int GetJobIndex() const { return m_nJobIndex.load(); }
    void SetJobIndex(int index) { m_nJobIndex.store(index); }

    // The outcome of the task running on the runner thread. Its code and its SDK callbacks (on the
    // service library's threads) write the records and the other flags first and set m_bRunFinished
    // last, with release order; the runner reads the records only after it saw the flag.
    static CRunFlag m_bRunFinished;
    static std::atomic<bool> m_bRunSuccess;
    static std::atomic<bool> m_bRunSuspend;
    static tagTaskTableRow m_CurTaskRow;
    static tagTaskResult m_TaskResult;

    // How long WaitUntilDone waits for the run to finish, counted from the run's last progress (see
    // NoteRunProgress); past it the try counts as failed (reason 3).
    static std::chrono::milliseconds CallbackTimeLimit();
    static void SetCallbackTimeLimit(std::chrono::milliseconds limit);
    // A runner-thread task whose transfer moves on says so, so that a long transfer is not taken for a
    // lost callback.
    static void NoteRunProgress();

    // Applies a finished task to T_SYNC_LOCAL, T_SYNC_BASE, T_SYNC_REMOTE and T_TASK, in one
    // transaction. False, with nothing written, without the user database or when the item cannot be
    // identified (no local row and no result id, or no name).
    static bool CommitTask(const tagTaskTableRow& row, const tagTaskResult& result);
    // Mode 1: the remote row is copied onto the local and base rows; any other mode: the local row onto
    // the remote and base rows.
    static void SyncThreeTable(tagBaseRow& base, int mode, tagRemoteRow& remote, tagLocalRow& local);
    // Writes the row's STATE as the item's SYNCSTATE (inserting a non-empty file not yet known), copies
    // the item's depth into the row and tells the GUI to refresh the overlays.
    static bool UpdateSyncState(tagTaskTableRow& row);
    // Stores the row in T_TASK by its ID.
    static bool UpdateTaskRow(const tagTaskTableRow& row);
    // The local path of a stored relative path: the binding's LOCAL_PATH and the rest. Empty when the
    // id is not bound, when the path names no item below the id, when the rest would leave the bound
    // folder ("." or ".." as a component), or without the user database.
    static std::string GetSyncDir(const std::string& relPath);
    // The remote id of the item's folder; the bound folder's own id for its direct children.
    static std::string GetParentId(const std::string& relPath);
    // Deletes the sync rows under a folder path (ending in "/").
    static bool DeleteChildDirFile(const std::string& prefix);
    // Moves the sync rows under REL_DIR to NEW_DIR, or under oldPath to newPath.
    static bool ModifyChildPath(const tagTaskTableRow& row);
    static bool ModifyChildPath(const std::string& oldPath, const std::string& newPath);
    // Moves a file or folder to the Trash (never deleting it outright); 0 on success, else an errno value.
    static int Recycle(const std::string& path);
    // SPEED_TEXT and SPEED of a transfer from SPEED_START and SPEED_BYTES, up to `now` (seconds since
    // 1970).
    static void CalculateSpeed(tagTaskTableRow& row, int64_t now = static_cast<int64_t>(std::time(nullptr)));

protected:
    // A pool task's pause on its row: speed cleared, STATE stopped, the GUI told of the progress.
    void MarkRowPaused();
    // A pool task's resume on its row: STATE syncing (a finished row stays finished), the begin time when
    // it has none, the speed measure restarted, the item's sync state written and the GUI told.
    void MarkRowResumed();

    TaskFailDetail m_failDetail;

private:
    // When the running task last moved on (steady clock, nanoseconds since its epoch).
    static std::atomic<int64_t> s_lastRunProgress;
    mutable std::mutex m_rowLock; // the pool's job and the queue read the row beside the task's code
    tagTaskTableRow m_taskRow;
    std::atomic<int> m_nJobIndex{0};
    std::atomic<int> m_nFailures{0};
    bool m_bPassedCheck = false; // the runner thread's only
};
