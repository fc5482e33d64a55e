// CServerFileRenameTask: a file renamed in a sync folder is renamed on the cloud disk too
// (SER_FRENAMED); the file keeps its cloud id.
#pragma once

#include "engine/Task/Task.h"

struct tagUpdateContentInfoRet;

class CServerFileRenameTask : public CTask
{
public:
    CServerFileRenameTask();
    ~CServerFileRenameTask() override;

    static CTask* Make();

    // The row names the new path.
    bool PrepareRun() override;
    // Without a cloud id the rename counts as done when the cloud holds a live file at the new place;
    // otherwise it is refused (a rename needs the file's id).
    bool Run() override;
    bool Stop() override;

    // Success for 0 only: a name taken (9513) is no rename made. The cloud refusing the name (9134)
    // keeps the new name in the local row.
    static void RenameCallBack(int code, const tagUpdateContentInfoRet& ret);
};
