// CServerDirRenameTask: a folder renamed in a sync folder is renamed on the cloud disk too
// (SER_DRENAMED); the folder keeps its cloud id, and the rows below it follow the new path.
#pragma once

#include "engine/Task/Task.h"

struct tagUpdateCatalogInfoRet;

class CServerDirRenameTask : public CTask
{
public:
    CServerDirRenameTask();
    ~CServerDirRenameTask() override;

    static CTask* Make();

    // The row names the new path and the folder's cloud id.
    bool PrepareRun() override;
    bool Run() override;
    bool Stop() override;

    // Success for 0 and for the codes that say the rename is made already (200000408).
    static void RenameCallBack(int code, const tagUpdateCatalogInfoRet& ret);
};
