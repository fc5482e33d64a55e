// CServerDirMoveTask: a folder moved to another folder of a sync folder is moved on the cloud disk too
// (SER_DMOVED); the folder keeps its cloud id, and the rows below it follow the new path.
#pragma once

#include "engine/Task/Task.h"

struct tagMoveContentCatalogRet;

class CServerDirMoveTask : public CTask
{
public:
    CServerDirMoveTask();
    ~CServerDirMoveTask() override;

    static CTask* Make();

    // The row names the new path and the folder's cloud id.
    bool PrepareRun() override;
    // A destination folder without a cloud id yet fails the try (reason 3) without a request.
    bool Run() override;
    bool Stop() override;

    // Success for 0 and for a folder in the destination already (9457); too deep a result (9465)
    // fails.
    static void DirMoveCallback(int code, const tagMoveContentCatalogRet& ret);
};
