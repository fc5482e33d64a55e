// CDeleteFileTask: a file deleted in the cloud is deleted locally (a task row of type FDEL), on the
// runner thread. The file goes to the Trash, and only when it is as the last sync left it (size and
// modification time of T_SYNC_BASE): a file changed since stays, and the next comparison uploads it. A
// file that is gone already counts as deleted. The task result names the file for the commit.
#pragma once

#include "engine/Task/Task.h"

class CDeleteFileTask : public CTask
{
public:
    CDeleteFileTask();
    ~CDeleteFileTask() override;

    static CTask* Make();

    // Deletes nothing when the file left its stored place for one the cloud lists it at, in step here.
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;
};
