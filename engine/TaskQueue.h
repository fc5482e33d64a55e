// CTaskQueue: the first-in first-out queue of created tasks between their producers (the command
// thread, the analysis, the exports, the loader, pool workers giving a task back) and its one consumer,
// the runner thread. A push refuses a task whose row is already waiting and folds a cloud-side rename
// or move into the waiting tasks of the same item; a folded task's own row leaves T_TASK, so it is not
// run again at the next start.
//
// The queue holds the tasks it was given until they are taken or removed; it never destroys a task it
// still holds when it ends (the engine's queue lives as long as the process).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class CTask;

class CTaskQueue
{
public:
    static CTaskQueue* GetInstance();

    CTaskQueue() = default;
    CTaskQueue(const CTaskQueue&) = delete;
    CTaskQueue& operator=(const CTaskQueue&) = delete;

    // Appends the task; false when it was refused (its row ID waits already) or folded into a waiting
    // task. The caller keeps a task that was not appended.
    bool PushTask(CTask* task);
    // Puts back at the head a task that was taken at the moment the runner paused.
    void PutBack(CTask* task);
    // Waits for a task and takes the first one. Null while the queue is paused (the task stays queued)
    // and when Interrupt ends the wait.
    CTask* PopTask();
    // Ends the wait of PopTask once, queue empty or not (a stopping runner).
    void Interrupt();
    // Removes and destroys the waiting tasks of the bound folder `remoteId` (those whose REL_DIR
    // begins with "/" + remoteId + "/").
    void RemoveTasksByRemoteId(const std::string& remoteId);

    void SetPaused(bool paused);
    bool IsEmpty() const;

private:
    // The row ID a task had when it was queued, counted per ID: a push looks its ID up here instead of
    // reading every waiting task's row, which made queueing many tasks quadratic.
    void Count(const CTask* task, int id);
    void Uncount(const CTask* task);

    mutable std::mutex m_lock;
    std::condition_variable m_pushed;
    std::deque<CTask*> m_tasks;
    std::unordered_map<const CTask*, int> m_idOf;
    std::unordered_map<int, int> m_waitingIds; // ID -> waiting tasks of it
    bool m_bPaused = false;
    bool m_bInterrupted = false;
};
