// CServerFileMoveTask: a file moved to another folder of a sync folder is moved on the cloud disk too
// (SER_FMOVED); the file keeps its cloud id. The destination folder's id is kept in the row's REMARK.
#pragma once

#include "engine/Task/Task.h"

struct tagMoveContentCatalogRet;

class CServerFileMoveTask : public CTask
{
public:
    CServerFileMoveTask();
    ~CServerFileMoveTask() override;

    static CTask* Make();

    // The row names the new path and the file's cloud id.
    bool PrepareRun() override;
    // A destination folder without a cloud id yet fails the try (reason 3) without a request.
    bool Run() override;
    bool Stop() override;

    // Success for 0 and for a file in the destination already (9457).
    static void FileMoveCallback(int code, const tagMoveContentCatalogRet& ret);
};
