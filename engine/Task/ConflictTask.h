// CConflictTask: an item changed on both sides (a task row of type CLASH), on the runner thread. Both
// versions are kept: the local item is renamed in its folder to a conflict-copy name (never onto an
// existing item; the copy's path is on the write list for the rename, as the item's place is), then
// - a file: an upload of the renamed copy is queued, and a download of the cloud version into the
//   item's place (the cloud's own path for it when T_SYNC_REMOTE knows the file; otherwise the server
//   is asked for the file, which is then registered in T_SYNC_REMOTE);
// - a folder: a local folder rename from the item's recorded path to the copy name is queued.
// When the local item cannot be renamed the task fails and queues nothing: the download would land on
// the local version.
#pragma once

#include "engine/Task/Task.h"

struct tagGetContentInfoRet;

class CConflictTask : public CTask
{
public:
    CConflictTask();
    ~CConflictTask() override;

    static CTask* Make();

    bool Run() override;
    bool Stop() override;

    // The completion of the server's file query, on the service library's thread.
    static void GetFileCallback(int result, const tagGetContentInfoRet& reply);

private:
    bool HandleFileConflict();
    bool HandleDirConflict();
};
