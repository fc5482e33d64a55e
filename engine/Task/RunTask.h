// CRunTask: the engine's task runner. Rows reach it from the analysis, the change handling, the
// exports, the conflict and the incremental upload tasks (AddRunTaskItem): it filters them, stores new
// ones in T_TASK, makes their task objects (CreateTask, by TYPE) and queues them. Its thread takes the
// queued tasks in order: uploads and downloads go to the transfer pool (at most 10 waiting there),
// every other kind runs on the runner thread itself, one at a time and only while the pool is idle.
// At start it loads the unfinished rows; it pauses and resumes all task work.
//
// A task taken at the moment of a pause goes back to the head of the queue; the current runner-thread
// task is set, cleared and destroyed under the current-task lock, which pause and resume hold while
// they call it, so they never reach a task that is gone. A stop wakes a runner waiting for a task.
#pragma once

#include "Public/inc/Database/TaskTableRow.h"
#include "engine/WorkThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CTask;

class CRunTask
{
public:
    // Makes the task object of one kind.
    using TaskMaker = CTask* (*)();

    static CRunTask* GetInstance();

    // Enters the class of a TASK_TYPE in the factory table (each task class enters itself); true.
    static bool RegisterTaskClass(int type, TaskMaker maker);

    // Starts the runner thread (once) and a loader that loads the stored tasks and asks for a scan.
    bool RunTask();
    // Filters the row and updates its item's sync state; with `insert` also stores it and queues its
    // task. True when the task was queued.
    bool AddRunTaskItem(const tagTaskTableRow& row, bool insert);
    // AddRunTaskItem of a waiting row made of these fields, for a task row the engine queues itself
    // (what follows a task's run); newDir only for the kinds that have one.
    bool QueueWaitingTask(int type, const std::string& relDir, const std::string& fileId, int64_t size,
                          const std::string& newDir = {});
    // Makes the task of the row's kind and queues it; false for an unknown kind or a task the queue
    // refuses.
    static bool CreateTask(const tagTaskTableRow& row);
    // Stores the current runner-thread task's row and applies its result.
    bool CommitCurrentTask();
    // Whether the task's paths are hidden from the tracker while it runs (it writes the local folder).
    static bool NeedTaskFilter(const tagTaskTableRow& row);
    void PauseTask();
    void ResumeTask();
    // Ends the runner thread after the pass under way, waking it when it waits for a task, and waits
    // for it and the loader; waiting tasks become stopped in T_TASK.
    void StopTask();
    // Whether the runner thread is there (started and not stopped).
    bool IsRunning();
    static bool LoadAllTask();
    // False when the row is not worth a task; may rewrite it.
    bool FilterInvalidTask(tagTaskTableRow& row);

    bool IsPaused() const { return m_bPaused.load(); }

    // After the cloud refused a file's rename for good: the local name stays, and the local row of the
    // renamed item (its FILE_ID, still at the old name) follows it. A row of another item that took the
    // old name since (a new file made there) stays as it is.
    static void FollowRefusedRename(const tagTaskTableRow& row);

private:
    CRunTask();

    static bool ThreadProcEntry(void* self);
    static bool LoadAllTaskThreadProc(void* self);
    bool ThreadProc();
    // Runs a task of the runner thread to its end and keeps, requeues or destroys it.
    void RunHere(CTask* task, const tagTaskTableRow& row);
    // Makes the task the current one, or puts it back when the runner paused meanwhile (false).
    bool TakeAsCurrent(CTask* task);
    // After a cloud rename or move of a file failed for good: an upload of the file at its new place
    // when the cloud no longer holds the item, or a new scan of the binding when the file has left that
    // place here since.
    void UploadWhatTheCloudLost(const tagTaskTableRow& row);
    // After a cloud rename or move of a file failed for good: a new scan of the binding when the file has
    // left its old place here and the local table records it there, not at all, or where nothing stands.
    void RescanAfterRefusal(const tagTaskTableRow& row);
    // After a local file deletion that kept the file (changed here since the last sync): an upload of
    // it as a new file, the cloud's item and the file's rows being gone.
    void UploadWhatADeletionKept(const tagTaskTableRow& row);
    // After a cloud rename of a file failed for good because the cloud holds another file of the new
    // name: the file steps aside here to a conflict-copy name and a cloud rename to it is queued (false
    // when that cannot be done).
    bool StepAsideFromTakenName(const tagTaskTableRow& row);
    // The same for a folder: after a cloud rename of a folder failed for good because the cloud holds
    // another folder of the new name, the folder steps aside here to a conflict name and a cloud rename
    // to it is queued (false when that cannot be done).
    bool StepFolderAsideFromTakenName(const tagTaskTableRow& row);
    // At the step aside: the row of no id a scan left at the new name (relPath) for the renamed file
    // goes, the file having left the name.
    void ForgetScanRowAt(const std::string& relPath);
    // After the step aside: an upload of the copy (path on disk) after the cloud rename to its name when
    // its bytes are not the cloud item's.
    void SendWrittenCopy(const tagTaskTableRow& row, const std::string& copy, const std::string& path);
    // After the step aside: a download of the other file at the new name when the cloud's listing has
    // named it already.
    void FetchFileThatTookTheName(const tagTaskTableRow& row);

    std::mutex m_addLock;
    std::mutex m_currentLock;
    CTask* m_pCurrentTask = nullptr; // under m_currentLock
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bPaused{false};
    std::mutex m_threadsLock; // the two worker threads
    std::mutex m_stopLock;    // one stop at a time: a second waits until the runner has ended
    std::unique_ptr<CWorkThread> m_pRunThread;
    std::unique_ptr<CWorkThread> m_pLoadThread;
};
