// CTaskJob: one run of one transfer task on a worker of the pool (FTLPool): it marks the task syncing,
// starts it and polls it every 10 ms until it finishes (holding while the job is paused), settles the
// end state (a failed try is retried through the task queue until the third), stores the row, applies
// the result to the sync tables and tells the GUI. A task whose folder was unbound meanwhile ends
// without commit or notice, and an unbound upload's task on the server is deleted.
#pragma once

#include "engine/FTLThreadPool.h"

class CTask;

class CTaskJob : public FTL::CFJobBase<CTask*>
{
public:
    explicit CTaskJob(CTask* task) { m_JobParam = task; }

    void Run() override;
    // Deletes the task the job still holds, then the job.
    void Dispose() override;

    // Stores the task's row and, after a success in a folder still bound, applies its result.
    bool CommitCurrentTask();
    // True when the task's folder is no longer bound.
    bool IsUnBind() const;

private:
    // The server keeps an upload's task until it is deleted: asks for that, without waiting.
    void DeleteServerUploadTask(const char* why) const;
};
